#pragma once

#include <QString>
#include <QTemporaryDir>

// A real, small tmpfs (512 KiB) mounted for one test, to fill to the last
// byte and free again. Mounting needs privileges: when it cannot be done,
// mounted() is false and error() says why (the test skips).
class SmallDisk
{
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString filePath(const QString& name) const { return m_mountPoint.filePath(name); }

    // Writes a filler file until no 4 KiB block is left; true when the disk
    // is full.
    bool fill();
    // Removes the filler.
    bool free();

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_error;
};
