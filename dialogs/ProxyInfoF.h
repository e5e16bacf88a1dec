#pragma once

#include <QDialog>
#include <QtGlobal>

class IMainForm;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The editor of one proxy of the proxy list, over its record line.
class TProxyInfoForm final : public QDialog
{
    Q_OBJECT

public:
    // owner: the settings window, which the editor stands over.
    TProxyInfoForm(IMainForm &mainForm, QWidget *owner);

    // Edits Record, empty for a new proxy, which then gets DefaultID; so does a record without a numeric id.
    // Gives 1 after OK with Record the edited line, else 2 with Record unchanged.
    int Execute(QString &Record, qint32 DefaultID);

    // The password and passive-mode boxes follow the type; the type's usual port is proposed while no
    // server is typed.
    void ProxyTypeComboBoxChange();
    // Closes with 1 when the data is sound, or questionable and the user keeps it.
    void OkSpeedButtonClick();
    // The system proxy for the type's scheme fills the server and the port, when it names both.
    void FindProxyButtonClick();

    QLabel *ProxyTypeLabel = nullptr;
    QComboBox *ProxyTypeComboBox = nullptr;
    QLabel *ProxyServerLabel = nullptr;
    QLineEdit *ProxyServerEdit = nullptr;
    QPushButton *FindProxyButton = nullptr;
    QLabel *ProxyPortLabel = nullptr;
    QLineEdit *ProxyPortEdit = nullptr;
    QLabel *ProxyUserLabel = nullptr;
    QLineEdit *ProxyUserEdit = nullptr;
    QLabel *ProxyPasswordLabel = nullptr;
    QLineEdit *ProxyPasswordEdit = nullptr;
    QCheckBox *DontUseProxyCasheCheckBox = nullptr;
    QCheckBox *UseFTPProxyPasvModeCheckBox = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

protected:
    // Every way of closing but OK gives 2.
    void reject() override;

private:
    IMainForm &mainForm;

    void buildForm();
    void applyLanguage(bool newProxy);
    void reset();
    qint32 readRecord(const QString &record, qint32 defaultID);
    QString recordLine(qint32 id) const;
    bool dataSound() const;
};

// Host and port for Scheme ("http", "ftp") in a proxy setting: "host[:port]", or "scheme=host:port" entries
// separated by ";" or by blanks; a missing or bad port gives 3128. An empty setting, or one without an entry
// for Scheme, gives an empty Host and Port 0.
void ParseProxySetting(const QString &Setting, const QString &Scheme, QString &Host, int &Port);
