/*
 * Builds the About window from child widgets at fixed positions, as a splash or as the full box.
 * The splash hides the button and the identification label; the full box starts a CHashThread
 * instead. That worker computes the digest off the user-interface thread and posts the text back
 * to the window's thread, where the callback writes it into LabelIdent. The mail and web labels
 * share OpenLink, which hands the address to the desktop.
 */
#include "About.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>

#include "Digest.h"
#include "LauncherText.h"
#include "Platform/Paths.h"

namespace Launcher {

const char* const kSupportAddress = "support@orbelan.example";
const char* const kMakerUrl = "https://www.orbelan.example/";

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The product's mark: a sweep trace over a grid on a blue tile.
QPixmap Logo()
{
    QPixmap picture(64, 64);
    // A new pixmap has undefined contents, so it is cleared first; the corners outside the rounded
    // tile then stay see-through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 80, 160));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    // Lines at 17, 32 and 47 divide the 60-pixel tile, which starts at 2, into four equal parts.
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(2 + 15 * i, 8), QPointF(2 + 15 * i, 56));
        p.drawLine(QPointF(8, 2 + 15 * i), QPointF(56, 2 + 15 * i));
    }
    QPainterPath trace;
    trace.moveTo(8, 40);
    trace.cubicTo(20, 40, 22, 14, 32, 14);
    trace.cubicTo(42, 14, 44, 48, 56, 30);
    p.setPen(QPen(QColor(255, 210, 60), 3, Qt::SolidLine, Qt::RoundCap));
    // The tile's brush is still set here, and drawPath would fill the area under the curve with
    // it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    return picture;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* owner, bool splash, const std::string& programPath)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint), m_splash(splash)
{
    setObjectName(QStringLiteral("frmAbout"));
    setFixedSize(431, 335);
    setWindowOpacity(240.0 / 255.0);
    QPalette palette = this->palette();
    // The background colour 16767950 (0xFFDBCE, stored as blue, green, red).
    palette.setColor(QPalette::Window, QColor(0xCE, 0xDB, 0xFF));
    setPalette(palette);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    setFont(font);

    Image1 = MakeLabel(this, "Image1", QRect(14, 14, 64, 64));
    Image1->setPixmap(Logo());
    LabelInfo = MakeLabel(this, "LabelInfo", QRect(92, 14, 325, 58));
    QFont bold = font;
    bold.setBold(true);
    LabelInfo->setFont(bold);
    LabelVersion = MakeLabel(this, "LabelVersion", QRect(92, 76, 325, 18));
    Label3 = MakeLabel(this, "Label3", QRect(14, 100, 403, 34),
                       Q(Tr("© Orbelan, 2026. Все права защищены.")));
    // The "#" target only makes the text a link: the label emits linkActivated, and the handlers
    // below ignore the target it passes.
    LabelMail = MakeLabel(this, "LabelMail", QRect(14, 136, 200, 18),
                          QStringLiteral("<a href=\"#\">%1</a>").arg(QLatin1String(kSupportAddress)));
    LabelURL = MakeLabel(this, "LabelURL", QRect(220, 136, 197, 18),
                         QStringLiteral("<a href=\"#\">www.orbelan.example</a>"));
    LabelURL->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label6 = MakeLabel(this, "Label6", QRect(14, 162, 403, 18), Q(Tr("Версии модулей системы:")));
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    // The splash's text box ends at 182 + 139 = 321, 14 above the bottom edge; the shorter one
    // ends at 288, clear of LabelIdent at 294 and the button at 298.
    RichEdit1->setGeometry(14, 182, 403, splash ? 139 : 106);
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LabelIdent = MakeLabel(this, "LabelIdent", QRect(14, 294, 310, 34));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setGeometry(337, 298, 80, 26);
    QObject::connect(ButtonOK, &QPushButton::clicked, this, &QWidget::close);

    // m_mailLink is read at the click, so SetMailLink can be called after construction.
    QObject::connect(LabelMail, &QLabel::linkActivated, this, [this] { OpenLink(m_mailLink); });
    QObject::connect(LabelURL, &QLabel::linkActivated, this, [this] { OpenLink(kMakerUrl); });

    if (m_splash) {
        ButtonOK->hide();
        LabelIdent->hide();
    } else {
        LabelIdent->setText(Q(Tr("Расчёт идентификационных данных...")));
        // The callback runs as a queued event on the window's thread, so it cannot overtake the
        // interim text set above. An empty digest leaves the caption alone.
        m_hashThread = std::make_unique<CHashThread>(
            programPath.empty() ? Platform::ProgramPath() : programPath, this,
            [this](const std::string& digest) {
                LabelIdent->setText(Q(Tr("Идентификационные данные: ") + digest));
            });
        m_hashThread->ThreadStart();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The child labels still exist during this body, as the QWidget base deletes them afterwards. The
// reset can block until the worker has ended.
TfrmAbout::~TfrmAbout()
{
    // The thread is joined before anything it may still use goes.
    m_hashThread.reset();
}

void TfrmAbout::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool closes = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
                        (key == Qt::Key_F4 && event->modifiers() == Qt::AltModifier);
    // In splash mode these keys fall through to the base class and do not close the window. F4
    // needs Alt as its sole modifier.
    if (!m_splash && closes) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmAbout::OpenLink(const std::string& link)
{
    QDesktopServices::openUrl(QUrl(Q(link)));
}

} // namespace Launcher
