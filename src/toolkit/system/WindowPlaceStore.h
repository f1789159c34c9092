#pragma once

#include <QRect>
#include <QString>
#include <optional>

// Where the user last left a window: its client area on the desktop, and whether it was
// maximised (the client area is then the one it goes back to).
struct TWindowPlace {
    QRect Client;
    bool Maximized = false;

    friend bool operator==(const TWindowPlace&, const TWindowPlace&) = default;
};

// The window's place kept in the platform's own settings store for the user: a file under
// the user's configuration folder on Linux ($XDG_CONFIG_HOME/polymark/polymark.conf), the
// user's registry key on Windows (HKEY_CURRENT_USER\Software\polymark\polymark). Nothing is
// read or written until asked.
class TWindowPlaceStore {
public:
    // The user's store; or, given a file name, a file of that name in the same format on
    // every platform (for tests, which must not touch the user's own).
    explicit TWindowPlaceStore(QString file = {});

    // The place last written; none when there is none or it cannot be read as one.
    std::optional<TWindowPlace> Read() const;
    // Keeps the place; false when the store could not be written.
    bool Write(const TWindowPlace& place) const;

private:
    QString File;
};
