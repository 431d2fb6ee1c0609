#pragma once
// The exam server host of "confignew.ini" as the login window and the
// server address window show and change it.
#include <QString>
#include <optional>

namespace provka::login {

// What the login window's server label shows: the stored host, or the
// default host when none is stored.
QString serverLabelText();

// The server address window's choice: the default host (rb11) or a host of
// the user's choice (rb22, edt_fwq).
struct ServerAddressChoice {
    bool custom = false;
    QString host;
};

// The choice as stored: a stored host selects rb22 with that host.
ServerAddressChoice storedServerAddressChoice();

// "确 定": a custom choice with a blank host is refused with a message
// (nothing returned, the window stays). Otherwise the host is stored as
// typed (the default choice stores an empty host) and the text for the
// login window's label is returned. Raises TAppException "-5" when the file
// cannot be written.
std::optional<QString> applyServerAddressChoice(const ServerAddressChoice &choice);

}  // namespace provka::login
