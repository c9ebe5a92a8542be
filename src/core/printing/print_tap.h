#pragma once

#include <QByteArray>
#include <QObject>

// Where the bytes of every receipt-printer job can be watched on their way
// out, whatever the transport: the on-screen preview listens here. It holds
// no jobs; a listener keeps what it needs. One per app context.
class PrintTap : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Emitted before the job is handed to the transport, so a job that fails
    // to print is still seen.
    void jobSent(const QByteArray& bytes);
};
