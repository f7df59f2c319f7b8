#pragma once
// The help window's text: a plain-text file of the program folder's Lst/, read once per file
// name. A byte-order mark selects UTF-8 or UTF-16; a file without one is read as UTF-8, or,
// when it is not valid UTF-8, in the Chinese code page such files were written in.

#include <QString>
#include <QStringList>

class THelpText {
public:
    static constexpr const char* NotFound = "not find help file";

    explicit THelpText(const QString& appDir);

    // The name last asked for.
    QString s_HelpName;
    QStringList Lines;

    // Loads Lst/ + name; asking again for the same name, even after a failure, changes
    // nothing. True when the lines were replaced.
    bool LoadFile(const QString& name);
    // The picture above the text.
    QString PictureFile() const;

private:
    QString FAppDir;
};

// The text of a file's bytes by the rules above.
QString DecodeHelpText(const QByteArray& bytes);
