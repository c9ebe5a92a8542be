#pragma once

#include <QDate>

class PreferenceStore;

// A year of made-up closes for a fresh demo folder, so the yearly summary
// and its chart have something to show: every day but Sundays from a year
// before `today` up to yesterday, the days of the previous calendar year in
// its archive. Each entry is marked "demo" and adds up to the cent (total =
// payments = VAT codes); the amounts follow from the date alone, so every
// fresh demo shows the same takings for the same day.
//
// Seeds only a folder where no start has finished yet (no running summary
// year) and no day is closed; returns whether it wrote anything. Only the
// demo mode calls it.
bool seedDemoHistory(PreferenceStore& prefs, const QDate& today);
