// How both windows look: their system colours follow the user's colour scheme while the program
// runs, and every caption fits the control made for it in the toolkit's default font.

#include "about/frmAbout.h"
#include "media/PlayerControl.h"
#include "player/Form1.h"
#include "support/Checks.h"
#include "support/FakeEngine.h"
#include "toolkit/DefaultFont.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{

class AppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktopScheme = QApplication::palette();
        tk::setErrorReporter(
            [this](const char*, const tk::Error& e) { errors.push_back(e.number()); });
        tk::Form::setLastWindowHook([] {});
        form = std::make_unique<Form1>(
            testing_support::fakeEngineFactory(std::make_shared<testing_support::FakeEngineLog>()));
        form->Load();
        form->Timer1->stop();
        form->Command3->click(); // the About window
        ASSERT_TRUE(about().isLoaded());
    }
    void TearDown() override
    {
        QApplication::setPalette(desktopScheme);
        if (about().isLoaded())
            about().Unload();
        form.reset();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tk::Form::setLastWindowHook([] {});
        tk::setErrorReporter({});
        EXPECT_TRUE(errors.empty());
    }
    static frmAbout& about() { return theAboutWindow(); }

    QPalette desktopScheme;
    std::unique_ptr<Form1> form;
    std::vector<int> errors;
};

// The colour a system colour number stands for in a scheme.
QColor schemeColour(int sysColour, const QPalette& scheme)
{
    switch (sysColour) {
    case 4: // menu background
        return scheme.color(QPalette::Window);
    case 5: // window background
        return scheme.color(QPalette::Base);
    case 6: // window frame
        return scheme.color(QPalette::WindowText);
    case 13: // highlight
        return scheme.color(QPalette::Highlight);
    case 14: // highlight text
        return scheme.color(QPalette::HighlightedText);
    }
    ADD_FAILURE() << "no such system colour " << sysColour;
    return {};
}

TEST_F(AppearanceTest, SystemColoursFollowTheSchemeWhileTheWindowsAreOpen)
{
    auto* controlBar = form->WindowsMediaPlayer1->findChild<QWidget*>(QStringLiteral("controlBar"));
    ASSERT_NE(controlBar, nullptr);
    struct Painted {
        const char* what;
        QWidget* control;
        QPalette::ColorRole role;
        int sysColour; // -1: the fixed colour below, whatever the scheme
        QColor fixed = {};
    };
    const Painted painted[] = {
        {"Form1 background", form->window(), QPalette::Window, 13},
        {"Command1 background", form->Command1, QPalette::Button, 14},
        {"Drive1 background", form->Drive1, QPalette::Button, 6},
        {"Drive1 text", form->Drive1, QPalette::ButtonText, 5},
        {"Dir1 background", form->Dir1, QPalette::Base, 6},
        {"Dir1 text", form->Dir1, QPalette::Text, 4},
        {"List1 background", form->List1, QPalette::Base, 6},
        {"List1 text", form->List1, QPalette::Text, 4},
        {"Check1 background", form->Check1, QPalette::Window, 5},
        {"Check2 background", form->Check2, QPalette::Window, 5},
        {"frmAbout background", about().window(), QPalette::Window, 13},
        {"lblDisclaimer background", about().lblDisclaimer, QPalette::Window, 13},
        {"lblDisclaimer text", about().lblDisclaimer, QPalette::WindowText, -1, Qt::white},
        // The player's bar has the desktop's own colours (4 reads the scheme's window colour).
        {"player's control bar", controlBar, QPalette::Window, 4},
    };
    // Pixels of each window's own background and of the check boxes' and the file list's.
    struct Pixel {
        const char* what;
        QWidget* widget;
        QPoint at;
        int sysColour;
    };
    QTemporaryDir emptyFolder; // the file list shows no entry over the pixel below
    ASSERT_TRUE(emptyFolder.isValid());
    form->Dir1->setPath(QFile::encodeName(emptyFolder.path()));
    ASSERT_EQ(form->List1->ListCount(), 0);
    QWidget* list1Area = form->List1->viewport();
    const Pixel pixels[] = {
        {"Form1 between the controls", form->window(), {400, 30}, 13},
        {"Check2 right of its caption", form->Check2, {87, 8}, 5},
        {"List1's empty area", list1Area, {list1Area->width() / 2, list1Area->height() - 4}, 6},
        {"frmAbout below the logo", about().window(), {100, 172}, 13},
    };

    // The desktop's scheme changes while both windows are open: first every colour, then only the
    // window frame's (a colour that controls set for themselves and that no window paints with).
    QPalette everyColour = desktopScheme;
    everyColour.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    everyColour.setColor(QPalette::HighlightedText, QColor(0xfe, 0xdc, 0xba));
    everyColour.setColor(QPalette::WindowText, QColor(0x20, 0x60, 0x20));
    everyColour.setColor(QPalette::Base, QColor(0xf0, 0xe0, 0x90));
    everyColour.setColor(QPalette::Window, QColor(0x90, 0xa0, 0xb0));
    QPalette frameOnly = everyColour;
    frameOnly.setColor(QPalette::WindowText, QColor(0x70, 0x10, 0x10));
    const struct {
        const char* name;
        QPalette scheme;
    } schemes[] = {{"every colour changed", everyColour},
                   {"window frame changed", frameOnly},
                   {"back to the first", desktopScheme}};

    for (const auto& s : schemes) {
        SCOPED_TRACE(s.name);
        QApplication::setPalette(s.scheme);
        QApplication::processEvents();
        for (const Painted& p : painted) {
            SCOPED_TRACE(p.what);
            const QColor expected = p.sysColour < 0 ? p.fixed : schemeColour(p.sysColour, s.scheme);
            EXPECT_EQ(p.control->palette().color(p.role).name(), expected.name());
        }
        for (const Pixel& p : pixels) {
            SCOPED_TRACE(p.what);
            EXPECT_EQ(p.widget->grab().toImage().pixelColor(p.at).name(),
                      schemeColour(p.sysColour, s.scheme).name());
        }
    }
}

// The width in pixels that `text` covers in `metrics`: its advance or, where a glyph reaches
// beyond it, its ink.
int textWidth(const QFontMetrics& metrics, const QString& text)
{
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

TEST_F(AppearanceTest, EveryCaptionFitsItsControlInTheDefaultFont)
{
    // Check boxes: the caption stands right of the box and its spacing, up to the right edge.
    for (tk::CheckBox* box : {form->Check2, form->Check1}) {
        SCOPED_TRACE(box->text().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QFontMetrics metrics = box->fontMetrics();
        EXPECT_LE(room.left() + textWidth(metrics, box->text()), box->width());
        EXPECT_LE(metrics.height(), room.height());
    }

    // Picture buttons: the caption wraps at spaces within the caption area; no word may stick
    // out of it, nor a line below it. "SHOP VORENDAL" takes two lines in its 33 px high button.
    const struct {
        tk::CommandButton* button;
        int lines;
    } buttons[] = {
        {form->Command3, 1}, {form->Command2, 2}, {form->Command1, 1}, {about().cmdOK, 1}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button->text().toStdString());
        const QRect room = b.button->captionRect();
        const QFontMetrics metrics = b.button->fontMetrics();
        const QRect needed =
            metrics.boundingRect(room, tk::CommandButton::kCaptionFlags, b.button->text());
        EXPECT_TRUE(room.contains(needed)) << "needs " << needed.width() << " x " << needed.height()
                                           << ", has " << room.width() << " x " << room.height();
        for (const QString& word : b.button->text().split(' '))
            EXPECT_LE(textWidth(metrics, word), room.width()) << word.toStdString();
        const int oneLine =
            metrics.boundingRect(room, tk::CommandButton::kCaptionFlags, "X").height();
        EXPECT_EQ(qRound(double(needed.height()) / oneLine), b.lines);
    }

    // The About label: its text ends before the OK button, which covers the label's box from
    // x 240 on, and fits the label's height.
    const tk::Label* label = about().lblDisclaimer;
    const QFontMetrics metrics = label->fontMetrics();
    const int textLeft = label->x() + label->contentsRect().left();
    EXPECT_LT(textLeft + textWidth(metrics, label->text()), about().cmdOK->x());
    EXPECT_LE(metrics.height(), label->height());
}

TEST_F(AppearanceTest, BothWindowsAndAllTheirControlsUseTheDefaultFont)
{
    // `make` installs the font package; without it a font of other widths stands in.
    const QFontInfo chosen(tk::defaultFont());
    EXPECT_EQ(chosen.family(), QStringLiteral("Liberation Sans"))
        << "the Debian package fonts-liberation2 is missing";
    EXPECT_EQ(chosen.pixelSize(), 11);

    for (QWidget* window : {form->window(), about().window()}) {
        std::vector<QWidget*> widgets = {window};
        for (QWidget* child : window->findChildren<QWidget*>())
            if (!child->isWindow())
                widgets.push_back(child);
        for (QWidget* w : widgets) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_EQ(QFontInfo(w->font()).family(), chosen.family());
            EXPECT_EQ(QFontInfo(w->font()).pixelSize(), chosen.pixelSize());
        }
    }
}

} // namespace
