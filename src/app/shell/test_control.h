#pragma once

// Test-only remote control for driving the real application from an
// end-to-end test. It does nothing unless LIRENZA_TEST_CONTROL names a local
// socket; then it listens there for one JSON command per line and answers each
// with one JSON line. tests/e2e/README.md lists the commands.
namespace TestControl
{
void startIfRequested();
}
