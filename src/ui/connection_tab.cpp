/*
 * Builds the connection tab's FTP, SMTP and POP3 groups inside a scroll area and moves settings
 * between them and TConnectionSettings. The constructor creates each group's fields through the
 * local helpers, which label them, prefix their accessible names with the group title and wire
 * each security box to its port field, then fills in default settings. Fill sets the boxes before
 * the ports and ends with UpdateDependents, which derives the SMTP user and password state, the
 * clear-text warning and the forget buttons from the current fields. Entered reads everything back
 * and stops at the first port outside 1..65535, or at a user or password that TryFromQt cannot
 * convert.
 */
#include "ui/connection_tab.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "platform/texts.h"
#include "settings/environment_settings.h"
#include "ui/qt_text.h"
#include "ui/settings_screen_util.h"

namespace ui {

namespace {

using settings::TSecurity;

// The boxes list the choices in the order of TSecurity / TNameRule.
QComboBox* Choices(const std::vector<const std::string*>& items, QWidget* parent) {
    // Item i is items[i], so a box's currentIndex converts straight back to the enum by a cast;
    // callers must pass the choices in the enum's order.
    auto* box = new QComboBox(parent);
    for (const std::string* item : items) box->addItem(ToQt(*item));
    return box;
}

// Works because each security box below lists SecurityNone first and the other two in TSecurity
// order.
TSecurity SecurityAt(const QComboBox* box) { return static_cast<TSecurity>(box->currentIndex()); }

QGroupBox* Group(const std::string& title, QWidget* parent) {
    auto* group = new QGroupBox(ToQt(title), parent);
    // The title doubles as the accessible name, the same text AddLabelled puts in front of each
    // field's name.
    group->setAccessibleName(group->title());
    return group;
}

// A read-only field for a trusted fingerprint and the button that forgets it, as a form row.
void AddFingerprintRow(QFormLayout* form, const std::string& protocol, QLineEdit*& field,
                       QPushButton*& forget, QWidget* parent) {
    const auto& t = platform::texts();
    field = new QLineEdit(parent);
    field->setReadOnly(true);
    forget = new QPushButton(ToQt(t.ForgetFingerprintButton), parent);
    forget->setAccessibleName(ToQt(protocol + t.FingerprintLabel + t.ForgetFingerprintButton));
    // Clearing emits textChanged, which the constructor routes to UpdateDependents, so the forget
    // button disables itself after use.
    QObject::connect(forget, &QPushButton::clicked, field, &QLineEdit::clear);
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(forget);
    form->addRow(LabelFor(field, t.FingerprintLabel, parent), row);
    // Set after the row is added, so this protocol-prefixed name replaces any name LabelFor gave
    // the field.
    field->setAccessibleName(ToQt(protocol + t.FingerprintLabel));
}

// The three groups repeat their labels: a field's accessible name leads with its group's
// (protocol's) title, so "FTP暗号化" and "SMTP暗号化" are told apart without seeing the frame.
void AddLabelled(QFormLayout* form, QWidget* field, const std::string& label, QGroupBox* group) {
    form->addRow(LabelFor(field, label, group), field);
    // Prepends to the name the field holds after LabelFor, so this must run once per field; a
    // second call would put the title in front twice.
    field->setAccessibleName(group->title() + field->accessibleName());
}

void AddLabelled(QFormLayout* form, QComboBox* box, const std::string& label, QGroupBox* group) {
    AddLabelled(form, static_cast<QWidget*>(box), label, group);
    // The open drop-down list carries the same name, so it announces the same setting as the
    // closed box.
    box->view()->setAccessibleName(box->accessibleName());
}

// Choosing a security puts its standard port in, unless the field holds a port of the user's
// own (one that is no standard port of the protocol).
void OfferPorts(QComboBox* security, QLineEdit* port, int (*standard)(TSecurity)) {
    // Captures the pointers by value and uses the port field as context, so the connection goes
    // with the field.
    QObject::connect(security, &QComboBox::currentIndexChanged, port, [=](int) {
        // The text is compared, not the number: say standard gives 110 for None and 995 for
        // Implicit; choosing Implicit turns "110" or an empty field into "995", while "1110" or
        // "0110" count as the user's own and stay.
        const QString text = port->text().trimmed();
        bool own = !text.isEmpty();
        for (TSecurity s : {TSecurity::None, TSecurity::Explicit, TSecurity::Implicit})
            if (text == QString::number(standard(s))) own = false;
        if (!own) port->setText(QString::number(standard(SecurityAt(security))));
    });
}

std::optional<int> PortOf(const QLineEdit* field) {
    const auto value = settings::ParsePort(field->text().toStdString());
    // Rejects 0 and values above 65535 even if ParsePort accepts them.
    if (!value || *value < 1 || *value > 65535) return std::nullopt;
    return *value;
}

}  // namespace

ConnectionTab::ConnectionTab(QWidget* parent) : QScrollArea(parent) {
    const auto& t = platform::texts();
    setAccessibleName(ToQt(t.ConnectionTab));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The described tabs decide the editor's size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* page = new QWidget(this);

    auto* ftp = Group(t.FtpConnectionGroup, page);
    ftpSecurity_ = Choices({&t.SecurityNone, &t.FtpExplicitTls, &t.FtpImplicitTls}, ftp);
    ftpPort_ = new QLineEdit(ftp);
    ftpNames_ = Choices({&t.NameRuleShiftJis, &t.NameRuleAutomatic}, ftp);
    auto* ftpForm = new QFormLayout(ftp);
    AddLabelled(ftpForm, ftpSecurity_, t.SecurityLabel, ftp);
    AddLabelled(ftpForm, ftpPort_, t.PortLabel, ftp);
    AddLabelled(ftpForm, ftpNames_, t.NameRuleLabel, ftp);
    // The group title is the protocol prefix of the fingerprint row's names.
    AddFingerprintRow(ftpForm, t.FtpConnectionGroup, ftpFingerprint_, ftpForget_, ftp);

    auto* smtp = Group(t.SmtpConnectionGroup, page);
    smtpSecurity_ = Choices({&t.SecurityNone, &t.SmtpStartTls, &t.ImplicitTls}, smtp);
    smtpPort_ = new QLineEdit(smtp);
    smtpAuth_ = new QCheckBox(ToQt(t.SmtpAuthBox), smtp);
    smtpAuth_->setAccessibleName(smtpAuth_->text());
    smtpUser_ = new QLineEdit(smtp);
    smtpPassword_ = new QLineEdit(smtp);
    smtpPassword_->setEchoMode(QLineEdit::Password);
    auto* smtpForm = new QFormLayout(smtp);
    AddLabelled(smtpForm, smtpSecurity_, t.SecurityLabel, smtp);
    AddLabelled(smtpForm, smtpPort_, t.PortLabel, smtp);
    // A row of its own: the check box's text is its label.
    smtpForm->addRow(smtpAuth_);
    // Log-in in clear happens only by this visible choice.
    smtpInClear_ = new QLabel(ToQt(t.SmtpAuthInClear), smtp);
    smtpInClear_->setWordWrap(true);
    smtpInClear_->setAccessibleName(smtpInClear_->text());
    // Hidden at first; UpdateDependents decides from then on.
    smtpInClear_->setVisible(false);
    smtpForm->addRow(smtpInClear_);
    AddLabelled(smtpForm, smtpUser_, t.SmtpUserLabel, smtp);
    AddLabelled(smtpForm, smtpPassword_, t.PasswordLabel, smtp);
    AddFingerprintRow(smtpForm, t.SmtpConnectionGroup, smtpFingerprint_, smtpForget_, smtp);

    auto* pop = Group(t.PopConnectionGroup, page);
    popSecurity_ = Choices({&t.SecurityNone, &t.PopStls, &t.ImplicitTls}, pop);
    popPort_ = new QLineEdit(pop);
    auto* popForm = new QFormLayout(pop);
    AddLabelled(popForm, popSecurity_, t.SecurityLabel, pop);
    AddLabelled(popForm, popPort_, t.PortLabel, pop);
    AddFingerprintRow(popForm, t.PopConnectionGroup, popFingerprint_, popForget_, pop);

    auto* layout = new QGridLayout(page);
    // FTP above POP in the first column, SMTP spanning both rows in the second; the stretch on row
    // 2 keeps the groups at the top when the page is taller.
    layout->addWidget(ftp, 0, 0);
    layout->addWidget(pop, 1, 0);
    layout->addWidget(smtp, 0, 1, 2, 1);
    layout->setRowStretch(2, 1);
    setWidget(page);

    // Connected before Fill, so Fill's box changes may offer ports, which Fill then overwrites
    // with the stored ones.
    OfferPorts(ftpSecurity_, ftpPort_, &settings::DefaultFtpPort);
    OfferPorts(smtpSecurity_, smtpPort_, &settings::DefaultSmtpPort);
    OfferPorts(popSecurity_, popPort_, &settings::DefaultPopPort);
    connect(smtpAuth_, &QCheckBox::toggled, this, [this] { UpdateDependents(); });
    connect(smtpSecurity_, &QComboBox::currentIndexChanged, this, [this] { UpdateDependents(); });
    for (QLineEdit* f : {ftpFingerprint_, smtpFingerprint_, popFingerprint_})
        connect(f, &QLineEdit::textChanged, this, [this] { UpdateDependents(); });
    // Default settings give the tab its first state and run UpdateDependents once.
    Fill({});
}

void ConnectionTab::UpdateDependents() {
    const bool auth = smtpAuth_->isChecked();
    SetFieldActive(smtpUser_, auth);
    SetFieldActive(smtpPassword_, auth);
    // The warning needs both: authentication ticked and SMTP security at index 0, "none".
    smtpInClear_->setVisible(auth && SecurityAt(smtpSecurity_) == TSecurity::None);
    ftpForget_->setEnabled(!ftpFingerprint_->text().isEmpty());
    smtpForget_->setEnabled(!smtpFingerprint_->text().isEmpty());
    popForget_->setEnabled(!popFingerprint_->text().isEmpty());
}

void ConnectionTab::Fill(const settings::TConnectionSettings& s) {
    // Boxes first: their change would offer a port over the stored one.
    ftpSecurity_->setCurrentIndex(static_cast<int>(s.FtpSecurity));
    smtpSecurity_->setCurrentIndex(static_cast<int>(s.SmtpSecurity));
    popSecurity_->setCurrentIndex(static_cast<int>(s.PopSecurity));
    ftpNames_->setCurrentIndex(static_cast<int>(s.FtpNames));
    ftpPort_->setText(QString::number(s.FtpPort));
    smtpPort_->setText(QString::number(s.SmtpPort));
    popPort_->setText(QString::number(s.PopPort));
    ftpFingerprint_->setText(QString::fromStdString(s.FtpFingerprint));
    smtpFingerprint_->setText(QString::fromStdString(s.SmtpFingerprint));
    popFingerprint_->setText(QString::fromStdString(s.PopFingerprint));
    // May emit toggled, but not when the state is unchanged, so UpdateDependents is called below
    // anyway.
    smtpAuth_->setChecked(s.SmtpAuth);
    smtpUser_->setText(ToQt(s.SmtpUser));
    smtpPassword_->setText(ToQt(s.SmtpPassword));
    UpdateDependents();
}

std::optional<settings::TConnectionSettings> ConnectionTab::Entered(std::string& problem) const {
    const auto& t = platform::texts();
    settings::TConnectionSettings s;
    // Each port field is paired with the member it fills, and names[i] with the same group, so the
    // loop checks FTP, SMTP, POP in that order and reports only the first bad one.
    const std::pair<QLineEdit*, int*> ports[] = {
        {ftpPort_, &s.FtpPort}, {smtpPort_, &s.SmtpPort}, {popPort_, &s.PopPort}};
    const std::string* names[] = {&t.FtpConnectionGroup, &t.SmtpConnectionGroup,
                                  &t.PopConnectionGroup};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto port = PortOf(ports[i].first);
        if (!port) {
            // The message joins the problem text, the group title, a space and the port label; the
            // half-filled settings are dropped.
            problem = t.InvalidConnectionPort + *names[i] + " " + t.PortLabel;
            ports[i].first->setFocus();
            return std::nullopt;
        }
        *ports[i].second = *port;
    }
    const auto user = TryFromQt(smtpUser_->text());
    const auto password = TryFromQt(smtpPassword_->text());
    if (!user || !password) {
        problem = t.NotShiftJisText;
        (user ? smtpPassword_ : smtpUser_)->setFocus();
        return std::nullopt;
    }
    s.FtpSecurity = SecurityAt(ftpSecurity_);
    s.FtpNames = static_cast<settings::TNameRule>(ftpNames_->currentIndex());
    // Fingerprints go through toStdString, not TryFromQt, so they never fail conversion.
    s.FtpFingerprint = ftpFingerprint_->text().toStdString();
    s.SmtpSecurity = SecurityAt(smtpSecurity_);
    s.SmtpAuth = smtpAuth_->isChecked();
    s.SmtpUser = *user;
    s.SmtpPassword = *password;
    s.SmtpFingerprint = smtpFingerprint_->text().toStdString();
    s.PopSecurity = SecurityAt(popSecurity_);
    s.PopFingerprint = popFingerprint_->text().toStdString();
    return s;
}

}  // namespace ui
