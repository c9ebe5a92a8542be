/*
 * Hands raw print jobs to the default printer, through winspool on Windows and through child
 * processes of the CUPS tools elsewhere, with one of the two chosen at build time. The service
 * first asks its channel for the printer's name under a 3 second bound, then sends the bytes
 * through the same channel, which remembers that name. Channels report trouble as SpoolerError,
 * and the service rewords it as AppError; other exceptions pass through unchanged. The name
 * request runs in its own coroutine, sharing its state with the waiting one, so either may end
 * first.
 */
#include "spooler_printer_service.h"

#include "common/app_error.h"
#include "common/wakeup.h"
#include "printing_log.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winspool.h>
#endif

using namespace std::chrono_literals;

namespace
{
#ifdef Q_OS_WIN
// Windows: the bytes go as a RAW document to the default printer.
class WinSpoolChannel : public SpoolerChannel
{
public:
    QCoro::Task<QString> connectToDefaultPrinter() override
    {
        DWORD size = 0;
        // The first call only fetches the length, which counts the closing null: a five letter
        // name gives 6, and the resize below cuts the string back to 5.
        GetDefaultPrinterW(nullptr, &size);
        if (size == 0)
            throw SpoolerError(QStringLiteral("No default printer (error %1)").arg(GetLastError()));
        std::wstring name(size, L'\0');
        if (!GetDefaultPrinterW(name.data(), &size))
            throw SpoolerError(QStringLiteral("No default printer (error %1)").arg(GetLastError()));
        name.resize(size > 0 ? size - 1 : 0);
        m_printer = QString::fromStdWString(name);
        co_return m_printer;
    }

    QCoro::Task<> printBytes(QByteArray data) override
    {
        // A job sent without connecting first looks the printer up here.
        if (m_printer.isEmpty())
            co_await connectToDefaultPrinter();
        std::wstring name = m_printer.toStdWString();
        HANDLE printer = nullptr;
        if (!OpenPrinterW(name.data(), &printer, nullptr))
            throw SpoolerError(QStringLiteral("OpenPrinter failed (error %1)").arg(GetLastError()));
        wchar_t docName[] = L"Lirenza";
        wchar_t dataType[] = L"RAW";
        DOC_INFO_1W info{docName, nullptr, dataType};
        // Closes the handle on the way out, so the caller must throw at once and not use it again;
        // the code is read before ClosePrinter can replace it.
        auto fail = [&](const char* step) {
            const DWORD code = GetLastError();
            ClosePrinter(printer);
            return SpoolerError(QStringLiteral("%1 failed (error %2)").arg(QLatin1String(step)).arg(code));
        };
        if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) == 0)
            throw fail("StartDocPrinter");
        if (!StartPagePrinter(printer)) {
            EndDocPrinter(printer);
            throw fail("StartPagePrinter");
        }
        DWORD written = 0;
        const BOOL ok = WritePrinter(printer, data.data(), DWORD(data.size()), &written);
        EndPagePrinter(printer);
        EndDocPrinter(printer);
        // A short write counts as a failure even when the call itself succeeds.
        if (!ok || written != DWORD(data.size()))
            throw fail("WritePrinter");
        ClosePrinter(printer);
    }

private:
    QString m_printer;
};
using PlatformChannel = WinSpoolChannel;
#else
// Elsewhere: a raw CUPS job through the CUPS client tools, run as child
// processes so the event loop never blocks on the spooler.
class CupsChannel : public SpoolerChannel
{
public:
    QCoro::Task<QString> connectToDefaultPrinter() override
    {
        const QStringList command{QString::fromLatin1("lpstat"), QString::fromLatin1("-d")};
        const QString out = co_await run(command, QByteArray(), 3s);
        const QString prefix = QString::fromLatin1("system default destination: ");
        const QString line = out.trimmed();
        // A line such as "system default destination: Till" yields Till; other text, for instance
        // that there is no default, becomes the error message itself.
        if (!line.startsWith(prefix))
            throw SpoolerError(line.isEmpty() ? QString::fromLatin1("no default destination") : line);
        m_printer = line.mid(prefix.size()).trimmed();
        co_return m_printer;
    }

    QCoro::Task<> printBytes(QByteArray data) override
    {
        // Splitting on blanks is fine for these fixed words, but the printer name must be added
        // afterwards as its own argument. Without a name lp picks its default destination.
        QStringList args = QString::fromLatin1("lp -s -o raw -t Lirenza").split(QLatin1Char(' '));
        if (!m_printer.isEmpty())
            args << QString::fromLatin1("-d") << m_printer;
        co_await run(args, data, 10s);
    }

private:
    // Runs a CUPS tool with the C locale; its standard output, or
    // SpoolerError with its error output.
    static QCoro::Task<QString> run(QStringList command, QByteArray input, std::chrono::milliseconds timeout)
    {
        // One deadline covers start and finish: with 10 s and a start that took 2 s, 8 s are left
        // for the rest.
        const QDeadlineTimer deadline(timeout);
        // Owned here until it ends; on a time-out it is killed and left to
        // delete itself once reaped, so nothing waits for it.
        auto process = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        // connectToDefaultPrinter matches the English wording of lpstat, which another locale
        // would translate.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process->setProcessEnvironment(env);
        const QString program = command.takeFirst();
        process->start(program, command);
        // A start that failed at once has already left the process not running, so there is
        // nothing to wait for.
        const bool started = process->state() == QProcess::NotRunning
            ? false
            : co_await qCoro(*process).waitForStarted(remaining(deadline));
        if (!started && process->state() == QProcess::NotRunning)
            throw SpoolerError(program + QStringLiteral(": ") + process->errorString());
        process->write(input);
        // lp needs end of file on its standard input to know the document is complete; the pending
        // bytes are still written first.
        process->closeWriteChannel();
        const bool finished = co_await qCoro(*process).waitForFinished(remaining(deadline));
        if (!finished && process->state() != QProcess::NotRunning) {
            QProcess* late = process.release();
            QObject::connect(late, &QProcess::finished, late, &QObject::deleteLater);
            late->kill();
            throw SpoolerError(
                QStringLiteral("%1 did not answer within %2 s").arg(program).arg(timeout.count() / 1000));
        }
        const QString err = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            throw SpoolerError(err.isEmpty() ? program + QStringLiteral(" failed") : err);
        co_return QString::fromLocal8Bit(process->readAllStandardOutput());
    }

    // What is left of the deadline, at least 1 ms: QCoro reads -1 as "no bound".
    static std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
    {
        return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
    }

    QString m_printer;
};
using PlatformChannel = CupsChannel;
#endif

// Runs the channel's answer against a deadline. The channel is kept alive by
// the runner, so a late answer after the time-out lands nowhere harmful.
struct PendingName {
    Wakeup wake;
    bool done = false;
    std::optional<QString> name;
    std::exception_ptr error;
};

// Nobody awaits this task, so an exception is stored for connectToPrinter to rethrow.
QCoro::Task<> runConnect(std::shared_ptr<SpoolerChannel> channel, std::shared_ptr<PendingName> pending)
{
    try {
        pending->name = co_await channel->connectToDefaultPrinter();
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->done = true;
    pending->wake.fire();
}
} // namespace

std::unique_ptr<SpoolerChannel> SpoolerChannel::create()
{
    return std::make_unique<PlatformChannel>();
}

SpoolerPrinterService::SpoolerPrinterService(std::unique_ptr<SpoolerChannel> channel)
    : m_channel(std::move(channel))
{
}

QCoro::Task<> SpoolerPrinterService::connectToPrinter()
{
    auto pending = std::make_shared<PendingName>();
    auto runner = runConnect(m_channel, pending);
    Q_UNUSED(runner);
    // A QCoro task starts running at the call, so a channel that never suspends, like the Windows
    // one, has already fired its signal here; waiting for it then would end in a false time-out.
    if (!pending->done) {
        const auto answered = co_await qCoro(&pending->wake, &Wakeup::fired, 3s);
        if (!answered)
            throw AppError(QStringLiteral("Time-out: the default printer did not answer within 3 seconds"));
    }
    try {
        if (pending->error)
            std::rethrow_exception(pending->error);
    } catch (const SpoolerError& e) {
        throw AppError(QStringLiteral("Windows USB printer connect error: ") + e.message());
    }
    // No error means that the name was stored, so it can be dereferenced.
    m_printerName = *pending->name;
    qCDebug(lcPrinting).noquote() << "Connected to printer:" << m_printerName;
}

QCoro::Task<> SpoolerPrinterService::transmit(QByteArray data)
{
    try {
        co_await m_channel->printBytes(std::move(data));
    } catch (const SpoolerError& e) {
        throw AppError(QStringLiteral("Print failed: ") + e.message());
    }
}
