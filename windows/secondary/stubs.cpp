// Placeholders until the secondary windows are built.
#include "windows/secondary/form2.h"
#include "windows/secondary/form3.h"
#include "windows/secondary/form4.h"
#include "windows/secondary/form5.h"

#include <QPushButton>

namespace {
// Sets only the size, in twips; the other style fields keep their defaults.
Decor::FramedWindow::Style windowStyle(int w, int h)
{
    Decor::FramedWindow::Style s;
    s.widthTwips = w;
    s.heightTwips = h;
    return s;
}
// A template because each form declares its own okClicked. The form is hidden before the signal
// goes out, as the headers promise, and being the connection's context it ends the connection when
// destroyed.
template <class F> void okButton(F* form)
{
    auto* ok = new QPushButton(QStringLiteral("Ok"), form->client());
    ok->setObjectName(QStringLiteral("Command1"));
    QObject::connect(ok, &QPushButton::clicked, form, [form] { form->hide(); emit form->okClicked(); });
}
} // namespace

Form2::Form2() : FramedWindow(windowStyle(4605, 6255)) { okButton(this); }
QString Form2::prepare() { return {}; }
Form3::Form3() : FramedWindow(windowStyle(5070, 6150)) { okButton(this); }
Form4::Form4() : FramedWindow(windowStyle(5205, 6915)) { okButton(this); }
// Discards the text.
void Form4::b(const QString&) {}
Form5::Form5() : FramedWindow(windowStyle(6240, 3285)) { okButton(this); }
