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
    explicit AppError(QString message)
        : m_message(std::move(message))
        , m_what(text().toStdString())
    {
    }

    const QString& message() const { return m_message; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// Text of any failure as the screens show it: AppError gives its "Exception: "
// text, foreign failures keep their own.
inline QString errorText(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e))
        return app->text();
    return QString::fromUtf8(e.what());
}
