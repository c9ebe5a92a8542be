#include "small_disk.h"

#include <QFile>
#include <QProcess>
#include <QStorageInfo>

namespace
{
const QString kFiller = QStringLiteral("filler");
}

SmallDisk::SmallDisk()
{
    QProcess mount;
    mount.start(QStringLiteral("mount"),
        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=512k"),
            QStringLiteral("tmpfs"), m_mountPoint.path()});
    m_mounted = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    if (!m_mounted)
        m_error = QStringLiteral("a small tmpfs cannot be mounted here: ")
            + QString::fromLocal8Bit(mount.readAllStandardError());
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint.path()});
}

bool SmallDisk::fill()
{
    QFile filler(filePath(kFiller));
    if (!filler.open(QIODevice::Append))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) { }
    filler.close();
    return QStorageInfo(m_mountPoint.path()).bytesAvailable() < 4096;
}

bool SmallDisk::free()
{
    return QFile::remove(filePath(kFiller));
}
