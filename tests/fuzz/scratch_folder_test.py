#!/usr/bin/python3
"""A fuzz target's scratch folder (fuzz/FuzzTempFolder.h) is gone however its
run ends: at an ordinary exit, and when the process is killed (as a crash or
libFuzzer's time-out ends it, running nothing of its own).

    scratch_folder_test.py REPLAY CORPUS

REPLAY is the replay program of the fuzz targets, CORPUS the seeds' folder."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

REPLAY, CORPUS = sys.argv[1], sys.argv[2]
TARGET = "verificar_assinatura_diferencial"


def wait_until(condition, what):
    # A bound far beyond a quiet machine's need, for a busy one.
    for _ in range(1200):
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("gave up waiting until " + what)


class ScratchFolder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.parent = os.path.join(self.tmp.name, "tmp")
        os.mkdir(self.parent)
        self.env = dict(os.environ, TMPDIR=self.parent)

    def test_an_ordinary_end_removes_it(self):
        seeds = os.path.join(CORPUS, "verificar_assinatura")
        done = subprocess.run([REPLAY, TARGET, os.path.join(seeds, sorted(os.listdir(seeds))[0])], env=self.env,
                              capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.listdir(self.parent), [])

    def test_a_killed_run_leaves_nothing_behind(self):
        # A seed that is a pipe holds the run once its start is over, the
        # folder made: the pipe opens for writing when the run opens it to
        # read, and nothing is ever written.
        seed = os.path.join(self.tmp.name, "seed")
        os.mkfifo(seed)
        run = subprocess.Popen([REPLAY, TARGET, seed], env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        writer = []

        def reading():
            try:
                writer.append(os.open(seed, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                self.assertIsNone(run.poll(), "the run ended before reading its seed")
            return writer

        try:
            wait_until(reading, "the run reads its seed")
            (folder,) = os.listdir(self.parent)
            self.assertTrue(folder.startswith(TARGET + "-"), folder)
            with open(os.path.join(self.parent, folder, "documento.xml"), "w") as left:
                left.write("<a/>")
        finally:
            run.send_signal(signal.SIGKILL)
            run.wait(timeout=600)
            for end in writer:
                os.close(end)
        wait_until(lambda: not os.listdir(self.parent), "the scratch folder is removed")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
