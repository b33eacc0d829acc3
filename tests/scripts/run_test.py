#!/usr/bin/python3
"""scripts/run.sh where no display is needed: the port it serves the demo on
and hands to the application, and what it says when that port is taken; the
build's parallel jobs; the folder of the demo database. The script's
functions are sourced; the server binary is QUIL_CLOUD_SERVER."""
import os
import pathlib
import socket
import subprocess
import tempfile
import unittest

RUN = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "run.sh"
SERVER = os.environ.get("QUIL_CLOUD_SERVER", "")
# A shell with run.sh's functions, whose server (if one starts) stops with it.
WITH_RUN = 'source "$0"; server=; trap \'[[ -z "$server" ]] || { kill "$server"; wait "$server"; }\' EXIT; '


def environment(port, **more):
    env = {k: v for k, v in os.environ.items()
           if k not in ("QUIL_SERVER_PORT", "QUIL_JOBS", "QUIL_DEMO_DIR", "DISPLAY", "WAYLAND_DISPLAY")}
    if port is not None:
        env["QUIL_SERVER_PORT"] = port
    env.update({k: v for k, v in more.items() if v is not None})
    return env


def sourced(snippet, port=None, **more):
    """Runs the snippet in bash after sourcing run.sh; the finished process."""
    return subprocess.run(["bash", "-c", 'source "$0"; ' + snippet, str(RUN)], env=environment(port, **more),
                          capture_output=True, text=True, timeout=120)


def taken_port():
    """A socket listening on 127.0.0.1, as another program holding the port."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    return holder


class PortChoice(unittest.TestCase):
    def test_the_port_is_QUIL_SERVER_PORT_or_8080(self):
        for given, chosen in [(None, "8080"), ("", "8080"), ("18081", "18081"), ("08082", "8082"), ("65535", "65535")]:
            with self.subTest(given=given):
                done = sourced("server_port", given)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, chosen + "\n", ""))

    def test_no_port_number_is_refused_naming_the_variable(self):
        for given in ["abc", "0", "65536", "123456", "-1", "80 81", "8080x"]:
            with self.subTest(given=given):
                done = sourced("server_port", given)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(done.stdout, "")
                self.assertIn("QUIL_SERVER_PORT=" + given + " is no port number", done.stderr)

    def test_the_port_is_checked_before_anything_is_set_up(self):
        done = subprocess.run(["bash", str(RUN)], env=environment("abc"), capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn("QUIL_SERVER_PORT=abc", done.stderr)
        self.assertNotIn("no display", done.stderr)


class Jobs(unittest.TestCase):
    def test_the_jobs_are_QUIL_JOBS_or_every_processor(self):
        every = subprocess.run(["nproc"], capture_output=True, text=True, check=True).stdout.strip()
        for given, chosen in [(None, every), ("", every), ("2", "2"), ("03", "3")]:
            with self.subTest(given=given):
                done = sourced("build_jobs", QUIL_JOBS=given)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, chosen + "\n", ""))

    def test_no_number_of_jobs_is_refused_naming_the_variable(self):
        for given in ["0", "abc", "-1", "2 3", "99999"]:
            with self.subTest(given=given):
                done = sourced("build_jobs", QUIL_JOBS=given)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(done.stdout, "")
                self.assertIn("QUIL_JOBS=" + given + " is no number of parallel jobs", done.stderr)


class DemoFolder(unittest.TestCase):
    def test_QUIL_DEMO_DIR_is_made_and_named_whole(self):
        with tempfile.TemporaryDirectory() as base:
            done = subprocess.run(["bash", "-c", 'source "$0"; demo_folder', str(RUN)], cwd=base,
                                  env=environment(None, QUIL_DEMO_DIR="demo/março"), capture_output=True, text=True,
                                  timeout=120)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertEqual(done.stdout, os.path.join(os.path.realpath(base), "demo", "março") + "\n")
            self.assertTrue(os.path.isdir(done.stdout.strip()))

    def test_without_it_a_new_temporary_folder(self):
        with tempfile.TemporaryDirectory() as base:
            first = sourced("demo_folder", TMPDIR=base)
            second = sourced("demo_folder", TMPDIR=base)
            self.assertEqual((first.returncode, second.returncode), (0, 0))
            self.assertNotEqual(first.stdout, second.stdout)
            for done in (first, second):
                self.assertEqual(os.path.dirname(done.stdout.strip()), base)
                self.assertEqual(os.listdir(done.stdout.strip()), [])

    def test_at_the_end_only_a_folder_of_QUIL_DEMO_DIR_stays(self):
        def end(folder, demo_dir):
            return subprocess.run(["bash", "-c", 'source "$0"; server=; data="$1"; stop_server_and_data', str(RUN),
                                   folder], env=environment(None, QUIL_DEMO_DIR=demo_dir), capture_output=True,
                                  text=True, timeout=120)

        with tempfile.TemporaryDirectory() as base:
            kept, temporary = os.path.join(base, "kept"), os.path.join(base, "temporary")
            for folder in (kept, temporary):
                os.mkdir(folder)
                open(os.path.join(folder, "quil_cloud.db"), "w").close()
            done = end(kept, kept)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertIn("the demo database stays in " + os.path.join(kept, "quil_cloud.db"), done.stdout)
            self.assertTrue(os.path.exists(os.path.join(kept, "quil_cloud.db")))
            done = end(temporary, None)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
            self.assertFalse(os.path.exists(temporary))


@unittest.skipUnless(SERVER, "QUIL_CLOUD_SERVER names no server binary")
class ServerStart(unittest.TestCase):
    def test_a_taken_port_is_told_with_the_way_out(self):
        holder = taken_port()
        port = holder.getsockname()[1]
        with holder, tempfile.TemporaryDirectory() as data:
            done = subprocess.run(["bash", "-c", WITH_RUN + 'start_server "$1" "$2" "$3"', str(RUN), SERVER, data,
                                   str(port)], env=environment(None), capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 1)
        self.assertIn("did not start on 127.0.0.1:%d" % port, done.stderr)
        self.assertIn("Address already in use", done.stderr)
        self.assertIn("choose another one with QUIL_SERVER_PORT", done.stderr)

    def test_the_server_serves_on_the_port_chosen(self):
        holder = taken_port()  # the port of a program that has just ended
        port = holder.getsockname()[1]
        holder.close()
        with tempfile.TemporaryDirectory() as data:
            script = WITH_RUN + 'start_server "$1" "$2" "$(server_port)"; echo ready; read -r _ || true'
            shell = subprocess.Popen(["bash", "-c", script, str(RUN), SERVER, data], env=environment(str(port)),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                if shell.stdout.readline() != "ready\n":
                    shell.wait(timeout=60)
                    self.fail(shell.stderr.read())
                with socket.create_connection(("127.0.0.1", port), timeout=120) as client:
                    client.sendall(b"GET /datasnap/rest/TServerMethods1/EchoString/ola HTTP/1.0\r\n\r\n")
                    answer = b""
                    while chunk := client.recv(4096):
                        answer += chunk
                self.assertTrue(answer.startswith(b"HTTP/1."), answer[:200])
                with open(os.path.join(data, "server.log")) as log:
                    self.assertIn("127.0.0.1:%d/" % port, log.read())
            finally:
                shell.stdin.close()
                shell.wait(timeout=60)


if __name__ == "__main__":
    unittest.main()
