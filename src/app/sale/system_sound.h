#pragma once

// The platform's own short sounds, as the sale screen plays them after a scan.
enum class SystemSound { Click, Alert };

void playSystemSound(SystemSound sound);
