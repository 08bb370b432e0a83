// The emission lines a calibration lamp is known to give, by their tabulated air wavelengths:
// mercury and argon built in, the operator's own list kept in the user's configuration folder.
#pragma once

#include <QString>

#include <vector>

struct KnownLine {
    double wavelength = 0.0;   // nm, in air
    QString source;            // the element or lamp, e.g. "Hg"
};

// The mercury and argon lines of a pen lamp that stand clear of their neighbours at a resolution
// of about 1 nm, in rising order.
std::vector<KnownLine> builtInKnownLines();

// Why `lines` cannot be used as a list of known lines; empty when they can. Each wavelength must
// be a number between 100 and 20000 nm and appear once.
QString knownLinesProblem(const std::vector<KnownLine> &lines);

// The operator's list in one JSON file: {"knownLines": [{"wavelength": 404.656, "source": "Hg"}, ...]}.
class KnownLineStore {
public:
    // The default is <user configuration folder>/mx7730/known-lines.json.
    explicit KnownLineStore(QString path = defaultPath());
    static QString defaultPath();
    const QString &path() const { return m_path; }

    struct Loaded {
        std::vector<KnownLine> lines;   // in rising order; the built-in list when there is no file
        bool fromFile = false;
        QString error;                  // set when the file exists but cannot be used; lines empty
    };
    Loaded load() const;
    // Writes the list (sorted) in full or not at all; the error text, empty on success.
    QString save(std::vector<KnownLine> lines) const;
    // Removes the operator's list, so that the built-in one holds again; the error text.
    QString reset() const;

private:
    QString m_path;
};
