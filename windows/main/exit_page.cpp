#include "windows/main/exit_page.h"

#include "decor/classic_face.h"
#include "decor/geometry.h"
#include "decor/message_box.h"
#include "decor/settings.h"
#include "platform/toolkit.h"

#include <QLabel>
#include <QPushButton>

ExitPage::ExitPage(QWidget* parent)
    : QWidget(parent)
    , command3_(Decor::named(new QPushButton(QStringLiteral("About"), this), "Command3"))
    , command2_(Decor::named(new QPushButton(QStringLiteral("Sayonara"), this), "Command2"))
    , command7_(Decor::named(new QPushButton(QStringLiteral("Help"), this), "Command7"))
    , command9_(Decor::named(new QPushButton(QStringLiteral("Web Site"), this), "Command9"))
{
    auto* label4 = Decor::named(new QLabel(QStringLiteral("I hope you were paying attention!"), this), "Label4");
    QFont big = label4->font();
    big.setPointSizeF(12);
    big.setBold(true);
    label4->setFont(Decor::captionFont(big));
    label4->setWordWrap(true);
    label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Decor::place(label4, 1920, 750, 2325, 735);
    Decor::place(command3_, 1920, 1710, 1095, 375);
    Decor::place(command2_, 3000, 1710, 1095, 375);
    Decor::place(command7_, 1920, 2070, 1095, 375);
    Decor::place(command9_, 3015, 2085, 1080, 360);

    connect(command7_, &QPushButton::clicked, this, &ExitPage::helpRequested);
    connect(command3_, &QPushButton::clicked, this, &ExitPage::aboutRequested);
    connect(command2_, &QPushButton::clicked, this, &ExitPage::quitRequested);
    connect(command9_, &QPushButton::clicked, this, &ExitPage::openWebSite);

    setTabOrder(command7_, command2_);
    setTabOrder(command2_, command3_);
    setTabOrder(command3_, command9_);
}

QWidget* ExitPage::firstInFocusOrder() const { return command7_; }
QWidget* ExitPage::lastInFocusOrder() const { return command9_; }

void ExitPage::openWebSite()
{
    const QString address = QString::fromUtf8(Decor::kHomePage);
    if (!kestrune::platform::openAddress(address))
        Decor::showProblem(window(), QStringLiteral("Could not open the home page %1: no web browser "
                                                    "or other program for web addresses answered.")
                                         .arg(address));
}
