#include "storage/preference_store.h"
#include "support/app_process.h"
#include "support/keyring_secrets.h"
#include "support/test_env.h"

#include <QImage>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void firstAndSecondStart()
    {
        TestDataRoot root(false);
        // A first start is one with no credentials stored: earlier programs
        // sharing the session's keyring may have left some.
        for (const char* key : {"codiceFiscale", "password", "codicePin", "partitaIVA"})
            removeKeyringSecret(QString::fromLatin1(key));
        const QString shot = root.path() + QStringLiteral("/first.png");
        {
            AppProcess app(root.path(), {{QStringLiteral("LIRENZA_SCREENSHOT"), shot}});
            QVERIFY(app.start());
            // A liveness bound, not a benchmark.
            QVERIFY2(app.waitForOutput(QStringLiteral("Lirenza: screenshot"), 60000), qPrintable(app.output()));
            QVERIFY(app.output().contains(QStringLiteral("🔹 Storage & Prefs cleared on first install")));
            QVERIFY(!app.output().contains(QStringLiteral("retained")));
            QCOMPARE(app.output().count(QStringLiteral("Lirenza: prima schermata pronta")), 1);
        }
        QImage image(shot);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(1280, 800));
        // Something is drawn: the picture is not a single colour.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 2);

        {
            // The second start with its breakdown: the steps in order, and the
            // keychain asked only once the first frame is out.
            AppProcess second(root.path(), {{QStringLiteral("LIRENZA_STARTUP_TRACE"), QStringLiteral("1")}});
            QVERIFY(second.start());
            QVERIFY2(second.waitForOutput(QStringLiteral("Lirenza avvio: portachiavi verificato"), 60000),
                qPrintable(second.output()));
            QVERIFY(second.output().contains(QStringLiteral("Lirenza: prima schermata pronta")));
            QVERIFY(second.output().contains(QStringLiteral("✅ Storage & Prefs retained on the same device")));
            QVERIFY(!second.output().contains(QStringLiteral("cleared")));
            qsizetype previous = -1;
            for (const char* step :
                {"Qt avviato", "archivi aperti", "QML caricato", "prima schermata", "portachiavi verificato"}) {
                const qsizetype at
                    = second.output().indexOf(QStringLiteral("Lirenza avvio: %1: ").arg(QLatin1String(step)));
                QVERIFY2(at > previous, step);
                previous = at;
            }
            // What the first frame does not show is built after it, and the
            // building ends.
            QVERIFY2(second.waitForOutput(QStringLiteral("Lirenza avvio: parti differite pronte"), 60000),
                qPrintable(second.output()));
        }

        // The demo's made-up closes never reach a live folder: the running
        // year is set, and no day is closed in it or archived.
        PreferenceStore prefs(root.path() + QStringLiteral("/AppData/prefs.sqlite"));
        QVERIFY(prefs.getInt(QStringLiteral("last_summary_year")).has_value());
        QVERIFY(!prefs.getString(QStringLiteral("daily_summaries")).has_value());
        for (const QString& key : prefs.keys())
            QVERIFY2(!key.startsWith(QStringLiteral("archive_")), qPrintable(key));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
