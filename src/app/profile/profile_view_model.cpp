#include "profile_view_model.h"

#include "storage/installation_settings.h"

#include <QDesktopServices>
#include <QUrl>

namespace
{
// encodeURIComponent: everything but letters, digits and -_.!~*'() is escaped.
QString encodeComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

bool open(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !address.isEmpty() && QDesktopServices::openUrl(url);
}
} // namespace

ProfileViewModel::ProfileViewModel(QObject* parent)
    : QObject(parent)
{
}

QString ProfileViewModel::supportEmail() const
{
    return InstallationSettings::supportEmail();
}

QString ProfileViewModel::supportPhone() const
{
    return InstallationSettings::supportPhone();
}

bool ProfileViewModel::accessCodeMatches(const QString& typed) const
{
    const QString code = InstallationSettings::rtAccessCode();
    return !code.isEmpty() && typed == code;
}

QString ProfileViewModel::accessCodeRefusal(const QString& typed) const
{
    // Without a configured code every attempt would fail: say why instead.
    if (InstallationSettings::rtAccessCode().isEmpty())
        return QStringLiteral("Codice di accesso RT non configurato: vedi lirenza.ini (rt/accessCode)");
    return accessCodeMatches(typed) ? QString() : QStringLiteral("Password errata");
}

QString ProfileViewModel::emailUrl() const
{
    const QString email = supportEmail();
    if (email.isEmpty())
        return {};
    return QStringLiteral("mailto:") + email + QStringLiteral("?subject=")
        + encodeComponent(QStringLiteral("Richiesta di Aiuto"));
}

QString ProfileViewModel::whatsAppUrl() const
{
    const QString phone = supportPhone();
    if (phone.isEmpty())
        return {};
    return InstallationSettings::supportChatUrl() + phone + QStringLiteral("?text=")
        + encodeComponent(QStringLiteral("Ciao, ho bisogno di aiuto!"));
}

bool ProfileViewModel::inviaEmail() const
{
    return open(emailUrl());
}

bool ProfileViewModel::inviaMessaggioWhatsApp() const
{
    return open(whatsAppUrl());
}
