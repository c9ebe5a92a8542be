#pragma once

#include <QString>
#include <exception>
#include <string>

// Whose words a failure's text is in. A library's own text (the JSON
// reader's on an answer it could not read, the HTTP client's English error
// strings) means nothing at the counter: the screens say in their own words
// what failed, and the text itself goes to the error log.
enum class FailureOrigin {
    Application, // our own message, or one of no known library: shown as it is
    UnreadableAnswer, // the peer answered, but not with what was expected
    Network, // the HTTP client failed, in its own words
};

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
    // A failure that wraps a caught one: it keeps whether the request never
    // left and whose words are at the bottom of the text.
    AppError(QString message, const std::exception& cause);
    AppError(QString message, FailureOrigin origin)
        : AppError(std::move(message))
    {
        m_origin = origin;
    }

    const QString& message() const { return m_message; }
    bool neverSent() const { return m_neverSent; }
    FailureOrigin origin() const { return m_origin; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
    bool m_neverSent = false;
    FailureOrigin m_origin = FailureOrigin::Application;
};

// Mixed into a foreign failure whose text is a library's own words.
class ForeignFailure
{
public:
    explicit ForeignFailure(FailureOrigin origin)
        : m_origin(origin)
    {
    }
    virtual ~ForeignFailure() = default;
    FailureOrigin origin() const { return m_origin; }

private:
    FailureOrigin m_origin;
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

// Whose words a failure's text is in, however often it was rewrapped.
FailureOrigin failureOrigin(const std::exception& e);

// The caught failure rewrapped ("Exception: " once more), keeping whether
// its request never left the machine and whose words it carries.
inline AppError rewrapped(const std::exception& e)
{
    return AppError(errorText(e), e);
}
