#pragma once

class QQuickWindow;

// Hooks for driving and picturing the real application from tests. They are
// compiled only with the CMake option LIRENZA_TEST_HOOKS (off for packages),
// so a till never carries them. Even when compiled in they do nothing unless
// the environment asks:
//   LIRENZA_TEST_CONTROL=<local socket name>  listen there for one JSON
//       command per line, answer each with one JSON line
//       (tests/e2e/README.md lists the commands);
//   LIRENZA_SCREENSHOT=<file.png>  save a picture of the window once its
//       first frame is shown.
namespace TestHooks
{
// Called by the start sequence once the root window is shown.
void start(QQuickWindow* window);
} // namespace TestHooks
