#pragma once
// What a person sees, kept for a look: with DRIVEDESK_SHOTS naming a folder, a window as it is
// drawn (under a strip with its title, which Xvfb without a window manager does not draw), or
// a message box holding a text the program said (the tests' prompt records messages instead
// of showing them), is saved there as NAME.png. Run under Xvfb to see the real fonts:
//   xvfb-run -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb DRIVEDESK_SHOTS=/tmp/shots TEST
// Without the variable nothing is drawn or written.

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

inline void Shot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("DRIVEDESK_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    const QPixmap window = widget.grab();
    const int strip = widget.fontMetrics().height() + 8;
    QPixmap shot(window.width(), window.height() + strip);
    shot.fill(QColor(0xDD, 0xDD, 0xE8));
    QPainter p(&shot);
    p.setFont(widget.font());
    p.drawText(QRect(6, 0, window.width() - 12, strip), Qt::AlignVCenter | Qt::AlignLeft,
               widget.windowTitle());
    p.drawPixmap(0, strip, window);
    p.end();
    shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// question: shown with the yes and no buttons of a question box.
inline void ShotMessage(QWidget* parent, const QString& text, const QString& name,
                        bool question = false) {
    if (qEnvironmentVariable("DRIVEDESK_SHOTS").isEmpty()) return;
    QMessageBox box(parent);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(text);
    if (question) box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.show();
    Shot(box, name);
}
