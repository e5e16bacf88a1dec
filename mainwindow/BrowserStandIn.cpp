/*
 * Shows a web address and a button in place of a page. Navigate checks a request and stores its
 * address, and the button hands the stored address to the callback given at construction. A
 * refused request leaves the earlier address and button as they were.
 */
#include "mainwindow/BrowserStandIn.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TBrowserStandIn::TBrowserStandIn(QWidget *parent, std::function<void(const QString &url)> open)
    : widget(new QWidget(parent)), open(std::move(open))
{
    widget->setObjectName(QStringLiteral("WebBrowserStandIn"));
    auto *layout = new QVBoxLayout(widget);
    AddressLabel = new QLabel(widget);
    AddressLabel->setObjectName(QStringLiteral("WebAddressLabel"));
    AddressLabel->setAlignment(Qt::AlignCenter);
    AddressLabel->setWordWrap(true);
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OpenButton = new QPushButton(widget);
    OpenButton->setObjectName(QStringLiteral("WebOpenButton"));
    // Stays off until Navigate has accepted an address.
    OpenButton->setEnabled(false);
    layout->addStretch(1);
    layout->addWidget(AddressLabel);
    layout->addWidget(OpenButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    QObject::connect(OpenButton, &QPushButton::clicked, widget, [this] {
        // The member is meant: the parameter of the same name has been moved from.
        if (!location.isEmpty())
            this->open(location);
    });
}

// Its button calls back into this object.
TBrowserStandIn::~TBrowserStandIn()
{
    // If the parent has deleted the widget first, the QPointer is null and this does nothing.
    delete widget;
}

void TBrowserStandIn::SetOpenCaption(const QString &caption)
{
    OpenButton->setText(caption);
}

void TBrowserStandIn::Navigate(const TWebRequest &request)
{
    if (!request.PostData.isEmpty()) {
        qWarning("The page %s is a form sent to the portal: only the embedded browser can send it, and "
                 "the web engine is not available",
                 qUtf8Printable(request.URL));
        return;
    }
    // QUrl gives the scheme in lower case, so HTTPS passes as well.
    const QString scheme = QUrl(request.URL).scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qWarning("The page %s is not a web address and is not opened", qUtf8Printable(request.URL));
        return;
    }
    location = request.URL;
    AddressLabel->setText(location);
    OpenButton->setEnabled(true);
}

void TBrowserStandIn::FocusDocument()
{
    OpenButton->setFocus();
}
