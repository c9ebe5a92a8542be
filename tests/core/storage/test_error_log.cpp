#include "common/timestamps.h"
#include "storage/error_log.h"
#include "support/test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestErrorLog : public QObject
{
    Q_OBJECT
private slots:
    void entriesAreAppendedInTheExactFormat()
    {
        TestDataRoot root;
        logErrorToFile(QStringLiteral("first failure"), std::nullopt);
        logErrorToFile(QStringLiteral("second failure"), QStringLiteral("#0 frame\n#1 frame"));

        const QString text = readTextFile(root.documents() + QStringLiteral("/error_log.txt"));
        static const QRegularExpression entry(QStringLiteral(
            R"(^\n\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\]\nfirst failure\nnull\n)"
            R"(\n\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\]\nsecond failure\n#0 frame\n#1 frame\n$)"));
        QVERIFY2(entry.match(text).hasMatch(), qPrintable(text));
    }

    void timestampsShowMicrosecondsOnlyWhenPresent_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("whole milliseconds") << qint64(123000) << ".123";
        QTest::newRow("with microseconds") << qint64(123456) << ".123456";
        QTest::newRow("leading zero microseconds") << qint64(7) << ".000007";
    }
    void timestampsShowMicrosecondsOnlyWhenPresent()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, suffix);
        const QDateTime base(QDate(2025, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
        const auto when = std::chrono::system_clock::time_point(
            std::chrono::microseconds(base.toMSecsSinceEpoch() * 1000 + micros));
        QCOMPARE(isoLocalTimestamp(when), QStringLiteral("2025-03-05T14:07:09") + suffix);
    }

    // Errors reach the disk before the call returns; a burst of warnings is
    // written at once but synced once, later.
    void warningsShareOneSyncWhileErrorsSyncEachTime()
    {
        TestDataRoot root;
        // A long interval makes "within the interval" independent of the
        // machine's speed.
        setErrorLogSyncInterval(std::chrono::hours(1));
        logErrorToFile(QStringLiteral("error one"), std::nullopt);
        const quint64 afterFirstError = errorLogSyncCount();

        for (int i = 0; i < 5; ++i)
            logWarningToFile(QStringLiteral("warning %1").arg(i), std::nullopt);
        QCOMPARE(errorLogSyncCount(), afterFirstError);
        const QString text = readTextFile(errorLogPath());
        for (int i = 0; i < 5; ++i)
            QVERIFY2(text.contains(QStringLiteral("\nwarning %1\nnull\n").arg(i)), qPrintable(text));

        logErrorToFile(QStringLiteral("error two"), std::nullopt);
        logErrorToFile(QStringLiteral("error three"), std::nullopt);
        QCOMPARE(errorLogSyncCount(), afterFirstError + 2);

        // Once the interval is over, pending warnings get their one sync
        // without any further entry.
        logWarningToFile(QStringLiteral("late warning"), std::nullopt);
        QCOMPARE(errorLogSyncCount(), afterFirstError + 2);
        setErrorLogSyncInterval(std::chrono::milliseconds(0));
        logWarningToFile(QStringLiteral("due warning"), std::nullopt);
        QCOMPARE(errorLogSyncCount(), afterFirstError + 3);
        setErrorLogSyncInterval(std::chrono::milliseconds(50));
        logWarningToFile(QStringLiteral("deferred warning"), std::nullopt);
        QTRY_COMPARE(errorLogSyncCount(), afterFirstError + 4);
        setErrorLogSyncInterval(std::chrono::seconds(1));
        QVERIFY(readTextFile(errorLogPath()).endsWith(QStringLiteral("\ndeferred warning\nnull\n")));
    }

    void unwritableLogIsIgnored()
    {
        TestDataRoot root;
        // The log path is taken by a folder: the write fails without raising.
        QDir().mkpath(root.documents() + QStringLiteral("/error_log.txt"));
        logErrorToFile(QStringLiteral("lost"), std::nullopt);
        QVERIFY(QFileInfo(root.documents() + QStringLiteral("/error_log.txt")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestErrorLog)
#include "test_error_log.moc"
