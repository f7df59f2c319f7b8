/*
 * Builds two fixed-size dialogs, one for the help text and one about the program. The help window
 * reads its picture once, in the constructor, while its text comes through LoadFile, which may be
 * called before each showing. The about box places its labels by hand. Both take their language
 * when they are built and keep it.
 */
#include "HelpF.h"

#include "common/LangText.h"
#include "widgets/Named.h"
#include "widgets/UserPrompt.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

THelpF::THelpF(QWidget* parent, const QString& appDir, bool english, TUserPrompt& prompt)
    : QDialog(parent)
    , Help(appDir) {
    setObjectName(QStringLiteral("HelpF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(LangText(english, "帮助", "Help"));
    setFixedSize(511, 440);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);

    Image1 = Named(new QLabel(this), "Image1");
    Image1->setFixedHeight(105);
    // The picture is stretched to the label's size without keeping its proportions.
    Image1->setScaledContents(true);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image1);
    layout->addWidget(Memo1, 1);

    // The reader is used because it keeps the reason of a failed load, which the message below
    // needs.
    QImageReader reader(Help.PictureFile());
    const QImage picture = reader.read();
    if (picture.isNull())
        // The window opens all the same, without its picture.
        prompt.ShowMessage(Help.PictureFile() + QStringLiteral(": ") + reader.errorString());
    else
        Image1->setPixmap(QPixmap::fromImage(picture));
}

void THelpF::LoadFile(const QString& name) {
    // False means the same name as last time, so the text on screen and its scroll position stay.
    // A file that can't be opened gives true, and its notice is shown like a text.
    if (Help.LoadFile(name)) Memo1->setPlainText(Help.Lines.join(QLatin1Char('\n')));
}

TAbortF::TAbortF(QWidget* parent, const QString& company, bool english)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AbortF"));
    // The program's font, as every window has it.
    setAttribute(Qt::WA_WindowPropagation);
    const TLangText text(english);
    setWindowTitle(text("关于", "about"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(428, 188);

    Label1 = Named(new QLabel(company, this), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPixelSize(21);
    Label1->setFont(bold);
    QPalette maroon = Label1->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(maroon);
    // No layout manages these labels. The window is 428 wide, and this label ends at 24 + 390 =
    // 414.
    Label1->move(24, 29);
    Label1->resize(390, 32);

    Label3 = Named(new QLabel(text("变频器调试监控软件", "inverter monitoring software"), this),
                   "Label3");
    Label3->move(86, 88);
    Label3->adjustSize();

    Label2 = Named(new QLabel(text("软件服务：请联系您的设备供应商",
                                   "service: please contact your drive supplier"),
                              this),
                   "Label2");
    QFont small = Label2->font();
    small.setPixelSize(14);
    Label2->setFont(small);
    Label2->move(114, 159);
    // Has to follow setFont: the size is worked out from the text in the font set at that moment.
    Label2->adjustSize();
}
