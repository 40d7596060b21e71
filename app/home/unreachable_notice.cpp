/*
 * Builds the whole notice in its constructor: logo, heading, hint and Retry button in one centred
 * column on an opaque background. It keeps no state of its own; a click goes straight to the
 * controller, and the home screen decides when the notice comes and goes.
 */
#include "home/unreachable_notice.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "os/color_scheme.h"
#include "home/controller.h"

UnreachableNotice::UnreachableNotice(HomePageController& controller, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("unreachableNotice"));
    // Opaque: the engine's own error page lies beneath.
    setAutoFillBackground(true);
    // Colours are read once, so a notice already on screen keeps the scheme it was made with.
    const ColorSchemes::Colors colors = ColorSchemes::colors();
    QPalette background = palette();
    background.setColor(QPalette::Window, colors.background);
    setPalette(background);

    auto* logo = new QLabel(this);
    // From the screen's own pixels, so it stays sharp on a scaled screen; read
    // as an image, so the 512 px original stays out of the pixmap cache.
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5 the logo is scaled to fit 108 by 108 pixels; setting the same ratio on the
    // pixmap makes the label lay it out as 72 again.
    QPixmap image = QPixmap::fromImage(QImage(QStringLiteral(":/assets/images/logo.png"))
                                           .scaled(QSize(72, 72) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image.setDevicePixelRatio(ratio);
    logo->setPixmap(image);
    logo->setAlignment(Qt::AlignCenter);

    auto* heading = new QLabel(UnreachableNotice::heading(), this);
    heading->setObjectName(QStringLiteral("unreachableHeading"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(22);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(colors.text.name()));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);

    // This literal is also the lookup key, so it must match the key in the translation table
    // character for character, or the hint stays English.
    auto* hint = new QLabel(I18N::tr(QStringLiteral("Check your internet connection. Lumora will keep trying by itself.")),
                            this);
    QFont hintFont = hint->font();
    hintFont.setPixelSize(15);
    hint->setFont(hintFont);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors.secondaryText.name()));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);

    auto* retry = new QPushButton(I18N::tr(QStringLiteral("Retry")), this);
    retry->setObjectName(QStringLiteral("unreachableRetry"));
    QFont buttonFont = retry->font();
    buttonFont.setPixelSize(15);
    retry->setFont(buttonFont);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setDefault(true);
    retry->setStyleSheet(QStringLiteral(
        "QPushButton { background: #f57c00; color: white; border: none; border-radius: 4px; padding: 8px 28px; }"
        "QPushButton:hover { background: #ef6c00; } QPushButton:pressed { background: #e65100; }"));
    connect(retry, &QPushButton::clicked, &controller, &HomePageController::retry);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    // Equal stretches above and below keep the column in the middle at any height.
    column->addStretch(1);
    column->addWidget(logo);
    column->addWidget(heading);
    column->addWidget(hint);
    column->addSpacing(8);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Static, so that the home screen can log the same words the user sees.
QString UnreachableNotice::heading() { return I18N::tr(QStringLiteral("The Lumora service cannot be reached.")); }
