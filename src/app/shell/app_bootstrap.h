#pragma once

#include <QGuiApplication>

// The application object. Exceptions that escape an event handler are written
// to the error log instead of ending the process.
class LirenzaApplication : public QGuiApplication
{
public:
    LirenzaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Routes Qt/QML warnings and criticals, and uncaught C++ exceptions
// (std::set_terminate), into the error log. Each message is still printed to
// the console first.
void installErrorHooks();

// A printable stack trace of the calling thread.
QString currentStackTrace();
