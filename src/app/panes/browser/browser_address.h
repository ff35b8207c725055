// What a browser page makes of addresses: the address field's text turned into a URL, the form a URL takes in
// that field, which folder a file page may read, where a navigation may go inside the pane, and the failure
// texts of loads (in Korean, the engine's error code after them).
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace quv::app::browser_address {

// The address field's text as a URL against the session `folder`, the first rule that applies:
//  1. blanks (spaces and tabs) trimmed at both ends; nothing left gives nothing;
//  2. "/…" is the file of that path; 3. "~…" (also "~user…") the file of the expanded path;
//  4. a strict URL whose scheme is http, https or file (any case), as typed;
//  5. "localhost…" or "127.0.0.1…" (any case) gets "http://" in front;
//  6. a file or folder of that relative name in `folder`;
//  7. anything else gets "https://" in front.
// A text the strict URL parser rejects in rules 5 and 7 gives nothing. `home` expands a bare "~".
std::optional<QUrl> parse(QStringView text, const std::string& folder, const std::string& home);

// A file URL's path with `home` written "~"; any other URL's whole text.
QString display(const QUrl& url, const std::string& home);

// The folder a file page may read: the session folder for a file inside it or for the folder itself, else
// the folder that holds the file.
std::string grant(const std::string& path, const std::string& folder);

// Whether the URL stays in the pane: a file, or http(s) on localhost, 127.0.0.0/8 or [::1].
bool isLoopback(const QUrl& url);
// Whether a page may navigate to the URL at all (schemes that never leave the engine, plus the above).
bool staysInPane(const QUrl& url);

// The failure line of a failed load from the engine's error text ("net::ERR_…"): the Korean text of the
// code, then the code in parentheses.
std::string failure(std::string_view errorString);
std::string timeoutText();
std::string stoppedText();
std::string badAddressText();
// The line left on the page when a navigation went to the user's default browser.
std::string openedOutsideText(const QUrl& url);

}  // namespace quv::app::browser_address
