#pragma once

class QQmlApplicationEngine;

// Watches the root window for its first rendered frame: prints
// "Lirenza: prima schermata pronta" with the time since the process started
// (support and the start-up benchmark).
void watchFirstFrame(QQmlApplicationEngine& engine);
