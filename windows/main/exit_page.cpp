/*
 * Builds the page's caption and four buttons and sorts their clicks into two kinds. Help, About
 * and Sayonara are only passed on as signals, so what they do is up to whoever connects to the
 * page, while the web site button is handled here.
 */
#include "windows/main/exit_page.h"

#include "decor/classic_face.h"
#include "decor/geometry.h"
#include "decor/message_box.h"
#include "decor/settings.h"
#include "platform/toolkit.h"

#include <QLabel>
#include <QPushButton>

namespace kestrune::windows {

// The label and the buttons have this page as their parent, so Qt deletes them with it and the raw
// pointers need no clean-up.
ExitPage::ExitPage(QWidget* parent)
    : QWidget(parent)
    , command3_(decor::named(new QPushButton(QStringLiteral("About"), this), "Command3"))
    , command2_(decor::named(new QPushButton(QStringLiteral("Sayonara"), this), "Command2"))
    , command7_(decor::named(new QPushButton(QStringLiteral("Help"), this), "Command7"))
    , command9_(decor::named(new QPushButton(QStringLiteral("Web Site"), this), "Command9"))
{
    auto* label4 = decor::named(new QLabel(QStringLiteral("I hope you were paying attention!"), this), "Label4");
    QFont big = label4->font();
    big.setPointSizeF(12);
    big.setBold(true);
    label4->setFont(decor::captionFont(big));
    label4->setWordWrap(true);
    label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    decor::place(label4, 1920, 750, 2325, 735);
    decor::place(command3_, 1920, 1710, 1095, 375);
    decor::place(command2_, 3000, 1710, 1095, 375);
    decor::place(command7_, 1920, 2070, 1095, 375);
    decor::place(command9_, 3015, 2085, 1080, 360);

    connect(command7_, &QPushButton::clicked, this, &ExitPage::helpRequested);
    connect(command3_, &QPushButton::clicked, this, &ExitPage::aboutRequested);
    connect(command2_, &QPushButton::clicked, this, &ExitPage::quitRequested);
    connect(command9_, &QPushButton::clicked, this, &ExitPage::openWebSite);

    // Each call starts where the one before ended, which gives Help, Sayonara, About, Web Site
    // instead of the order of creation. The two functions below return the ends of this chain and
    // must change with it.
    setTabOrder(command7_, command2_);
    setTabOrder(command2_, command3_);
    setTabOrder(command3_, command9_);
}

QWidget* ExitPage::firstInFocusOrder() const { return command7_; }
QWidget* ExitPage::lastInFocusOrder() const { return command9_; }

void ExitPage::openWebSite()
{
    // The address is kept in a variable because the message for a failed opening names it too.
    const QString address = QString::fromUtf8(decor::kHomePage);
    if (!kestrune::platform::openAddress(address))
        decor::showProblem(window(), QStringLiteral("Could not open the home page %1: no web browser "
                                                    "or other program for web addresses answered.")
                                         .arg(address));
}

} // namespace kestrune::windows
