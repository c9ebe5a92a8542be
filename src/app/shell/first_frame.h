#pragma once

#include <functional>

class QQmlApplicationEngine;

// Watches the root window for its first rendered frame: prints
// "Lirenza: prima schermata pronta" with the time since the process started
// (support and the start-up benchmark), then runs afterFirstFrame on the
// event loop: work the first frame must not wait for.
void watchFirstFrame(QQmlApplicationEngine& engine, std::function<void()> afterFirstFrame = {});

// With LIRENZA_STARTUP_TRACE=1, prints "<step>: <ms since process start>" to
// stderr: where a slow start spends its time. After the first frame the trace
// also says when the parts built in idle time are done ("parti differite
// pronte").
void traceStartupStep(const char* step);
