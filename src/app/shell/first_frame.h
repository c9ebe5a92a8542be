#pragma once

class QQmlApplicationEngine;

// Watches the root window for its first rendered frame: prints
// "Lirenza: prima schermata pronta" with the time since the process started,
// and, when LIRENZA_SCREENSHOT names a file, saves a picture of the window
// there (support and automated checks).
void watchFirstFrame(QQmlApplicationEngine& engine);
