#pragma once

#include <QString>
#include <exception>
#include <string>

// The application's own failure. text() reads "Exception: " + message, the way
// every screen shows it; rewrapping a caught AppError as AppError(e.text())
// stacks one more prefix per layer.
class AppError : public std::exception
{
public:
    // neverSent: the failure is of a request that provably never left the
    // machine (see NeverSent below).
    explicit AppError(QString message, bool neverSent = false)
        : m_message(std::move(message))
        , m_what(text().toStdString())
        , m_neverSent(neverSent)
    {
    }

    const QString& message() const { return m_message; }
    bool neverSent() const { return m_neverSent; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
    bool m_neverSent = false;
};

// Mixed into a foreign failure whose request provably never left the
// machine (the connection was refused, the host not found, the TLS handshake
// failed): nothing can have reached the peer, so what was asked can be
// queued and asked again without being done twice.
class NeverSent
{
public:
    virtual ~NeverSent() = default;
};

// Text of any failure as the screens show it: AppError gives its "Exception: "
// text, foreign failures keep their own.
inline QString errorText(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromUtf8(e.what());
}

// Whether a failure, however often rewrapped, is of a request that never left.
inline bool wasNeverSent(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->neverSent();
    return dynamic_cast<const NeverSent*>(&e) != nullptr;
}

// The caught failure rewrapped ("Exception: " once more), keeping whether
// its request never left the machine.
inline AppError rewrapped(const std::exception& e)
{
    return AppError(errorText(e), wasNeverSent(e));
}
