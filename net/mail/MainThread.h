#pragma once
// Calls that a worker thread needs run on the program's main thread (the
// events of a threaded mail send, which may touch windows): a dispatcher
// that the program installs runs a call there and returns once it ran. The
// application installs one over its message loop; tests install one that
// they pump. With none installed, the call runs on the calling thread.
#include <functional>

namespace quil {

using TMainThreadCall = std::function<void()>;
// Runs Call on the main thread and returns when it has run. Once the main
// thread takes no more calls (its loop has ended), it must return without
// running it, never wait for ever.
using TMainThreadDispatcher = std::function<void(const TMainThreadCall& Call)>;

// Installs the dispatcher (none: calls run where they are made).
void SetMainThreadDispatcher(TMainThreadDispatcher Dispatcher);

// Runs Call through the installed dispatcher and waits for it; an exception
// the call raises is raised again here. Without a dispatcher it runs here.
void RunOnMainThread(const TMainThreadCall& Call);

}  // namespace quil
