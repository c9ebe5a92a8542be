#pragma once

#include <QCoroTask>
#include <QStringList>

class SecureStore;

// The portal credentials a login needs, as a whole: the sale and the setup
// screens ask whether they are there before anything goes to the portal.
namespace PortalCredentials
{
// The secure-store keys of the login form: "codiceFiscale", "password", "codicePin".
const QStringList& loginKeys();
// True when any of them is absent or empty. A keyring that cannot be read is
// not "missing": the login then says what is wrong with it.
QCoro::Task<bool> missing(SecureStore& store);
// What a sale without them says.
QString missingText();
} // namespace PortalCredentials
