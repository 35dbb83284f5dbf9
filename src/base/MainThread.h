#pragma once

#include <functional>

// Calls that must run on the main thread.
namespace MainThread {

bool isMainThread();

// Runs the call on the main thread and waits for it (a direct call when already there).
void callAndWait(const std::function<void()>& call);

}  // namespace MainThread
