#pragma once
// The Certificate view: completes the blood-typing certificate of the result History opened it
// with (owner, age, breed typed on the on-screen keyboard, the gender stepped through its four
// values) and hands it to the print queue on a thread of its own, so the screen stays live; the
// queue's thread prints it.
#include "app/FunctionColumns.h"
#include "app/ViewCommand.h"
#include "platform/Sync.h"
#include "print/BloodTypeCertificate.h"
#include "print/PrintQueue.h"
#include "texts/ReTexting.h"
#include "texts/TextIds.h"
#include "ui/CommandThread.h"
#include "ui/Fields.h"
#include "ui/KeyboardItems.h"
#include "ui/ViewFunctor.h"
#include "ui/ViewHeader.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

enum eCertificateUserItems : int
{
    CERTIFICATE_ITEM_PATIENT_ID,
    CERTIFICATE_ITEM_OWNER,
    CERTIFICATE_ITEM_AGE,
    CERTIFICATE_ITEM_BREED,
    CERTIFICATE_ITEM_GENDER
};
inline constexpr int CertificateItemCaptions[5] = {TextPatientId, TextOwner, TextAge, TextBreed, TextGender};

enum eCertificateGender : int
{
    CERTIFICATE_GENDER_FEMALE,
    CERTIFICATE_GENDER_FEMALE_NEUTERED,
    CERTIFICATE_GENDER_MALE,
    CERTIFICATE_GENDER_MALE_NEUTERED
};

// The footer row: its buttons and their caption text ids.
enum eCertificateFooterBtn : int
{
    CERTIFICATE_FOOTER_CANCEL,
    CERTIFICATE_FOOTER_PRINT
};
inline constexpr int CertificateFooterCaptions[2] = {TextCancel, TextPrint};

// Opens the Certificate view on a certificate, with the view to return to.
extern CViewFunctorParamReturn<CBloodTypeCertificateData&> CertificateViewFunctor;
// Where the keyboard returns after a certificate entry: the Certificate view, once built.
extern CViewFunctor CertificateEditReturnFunctor;

class CUICertificate : public CUIBase,
                       public CInstrumentLanguage::CColonAdder,
                       public CUIFunctionColumnType2<eCertificateUserItems, 5, 1>,
                       public CUIFooterBtn<eCertificateFooterBtn, 2>
{
public:
    using CColumn = CUIFunctionColumnType2<eCertificateUserItems, 5, 1>;
    using CFooter = CUIFooterBtn<eCertificateFooterBtn, 2>;

    // The rows, then the footer row.
    void CreateUi(CInstrumentViewInterface* view);
    // The rows in the content and the footer row in the footer band, as the instrument type has them.
    void LayoutUi(const RECT& content, const RECT& footer);
    // The value text of the row, whole; empty for a row outside the column.
    std::string GetItemText(int row);
    // The row's field shows it as a screen shows a name from outside (ScreenName); the patient's and
    // the owner's, names, cut in their middle where they do not fit. Rows outside the column are
    // ignored.
    void SetItemText(int row, const std::string& text);
    void ClearItemTexts();
    // The gender's text in the view's language in the gender row; empty for a value above 3.
    void ShowGenderText(CInstrumentViewInterface* view, int value);

    static constexpr int GenderTextIds[4] = {TextFemale, TextFemaleNeutered, TextMale, TextMaleNeutered};

    // Below the rows: the printouts that wait for the printer, as Home shows them, so a certificate
    // the printer refused does not pass for printed.
    CTextField printWaitText;

private:
    // What the rows hold, whole as the certificate prints them: a patient's ID may be a peer's
    // megabyte, of which the field is handed only what it can show.
    std::array<std::string, 5> itemTexts;
};

// An entry of the certificate edited on the keyboard: shows what was accepted in its row and
// returns to the Certificate view either way.
class CKeyboardItemCertificateItem : public CKeyboardItemBase
{
public:
    CKeyboardItemCertificateItem(int titleTextId, int row, CUICertificate* ui)
        : CKeyboardItemBase(titleTextId), row(row), ui(ui)
    {
    }

    void OnDone() override;
    void OnCancel() override;
    virtual void ApplyToView() = 0;

protected:
    int row;
    CUICertificate* ui; // not owned
};

class CKeyboardItemCertificateText : public CKeyboardItemCertificateItem
{
public:
    using CKeyboardItemCertificateItem::CKeyboardItemCertificateItem;

    void ApplyToView() override;
    bool UsesPunctuationKeys() override { return true; }
    bool UsesLiteration() override { return true; }
};

class CKeyboardItemCertificateAge : public CKeyboardItemCertificateItem
{
public:
    using CKeyboardItemCertificateItem::CKeyboardItemCertificateItem;

    void ApplyToView() override;
    bool StartsNumeric() override { return true; }
};

class CInstrumentViewCertificate : public CInstrumentViewBase<CInstrumentViewCertificate>,
                                   public CViewParamCallBack<CBloodTypeCertificateData&>,
                                   public CUIHeader,
                                   public CUICertificate,
                                   public CWinCmd2Thread
{
public:
    CInstrumentViewCertificate(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                               CLogClient* logClient);
    ~CInstrumentViewCertificate() override;

    // A new certificate: every row and entry empty, the gender not chosen yet.
    void OnParam(CBloodTypeCertificateData& data) override;
    void Layout(const RECT& rect) override;

    bool OnCancelButton(WPARAM* wParam, LPARAM* lParam);
    bool OnPrintButton(WPARAM* wParam, LPARAM* lParam);
    bool OnEditPatientId(WPARAM* wParam, LPARAM* lParam);
    bool OnEditOwner(WPARAM* wParam, LPARAM* lParam);
    bool OnEditAge(WPARAM* wParam, LPARAM* lParam);
    bool OnEditBreed(WPARAM* wParam, LPARAM* lParam);
    bool OnStepGender(WPARAM* wParam, LPARAM* lParam);
    // Posted by the print thread after its pause: Print may be pressed again.
    bool OnPrintFinished(WPARAM* wParam, LPARAM* lParam);
    void OnTick1s() override;
    void ShowPrintWait();

    // The print thread: hands what the press on Print took to the print queue, which prints it
    // behind the results before it or keeps it waiting while the printer refuses; pauses, hands
    // Print back.
    void Execute(int first, int second) override;

    // The certificate as Print would complete it now from the rows and the gender.
    CBloodTypeCertificateData CompleteCertificate();
    // What the print thread does with a completed certificate: queues it for printing, unless a
    // test put its own work here. Set on the user-interface thread while no print runs.
    using CPrintFunction = std::function<void(const CBloodTypeCertificateData&)>;
    void SetPrintFunction(CPrintFunction function) { printFunction = std::move(function); }
    // The shell's print queue, which certificates print through behind the results; without one a
    // certificate is not printed, and the log says so. Set on the user-interface thread while no
    // print runs.
    void SetPrintQueue(CPrintQueue* queue) { printQueue = queue; }

    const CBloodTypeCertificateData& GetCertificateData() const { return certificateData; }
    int GetGender() const { return int(gender.Get()); }
    CKeyboardItemCertificateItem& GetKeyboardItem(eCertificateUserItems row);

    // The notification code of the posted command that ends a print.
    static constexpr WORD PrintFinishedCode = 0x7F01;

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    void OpenKeyboard(CKeyboardItemCertificateItem& item);

    CKeyboardItemCertificateText patientIdItem;
    CKeyboardItemCertificateText ownerItem;
    CKeyboardItemCertificateAge ageItem;
    CKeyboardItemCertificateText breedItem;
    CBloodTypeCertificateData certificateData;
    CEnumType<eCertificateGender, 4, 1> gender;

    // What the press on Print took on the user-interface thread, taken over by the print thread.
    struct CPrintJob
    {
        CBloodTypeCertificateData data;
        CPrintFunction print;
        CPrintQueue* queue;
        // Where the end of the print is posted; a handle, since the window may go meanwhile.
        HWND view;
        WPARAM finished;
    };
    CPrintFunction printFunction;
    CPrintQueue* printQueue = nullptr;
    CMutex printMutex;
    std::unique_ptr<CPrintJob> printJob;
};
