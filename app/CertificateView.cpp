#include "app/CertificateView.h"

#include "app/KeyboardView.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/Log.h"
#include "foundation/OutsideText.h"
#include "platform/Dialogs.h"
#include "print/PrintQueue.h"
#include "texts/TextIds.h"
#include "texts/Transliteration.h"
#include "ui/InstrumentFont.h"

CViewFunctorParamReturn<CBloodTypeCertificateData&> CertificateViewFunctor;
CViewFunctor CertificateEditReturnFunctor;

namespace
{
// A row's text as the certificate shows it: names may hold several written forms.
std::string Literated(std::string text)
{
    if (NeedsLiteration(text))
        DefaultLiteration.Literate(text);
    return text;
}
} // namespace

void CUICertificate::CreateUi(CInstrumentViewInterface* view)
{
    CColumn::CreateWithFormatter(view, this, CertificateItemCaptions);
    for (const int row : {CERTIFICATE_ITEM_PATIENT_ID, CERTIFICATE_ITEM_OWNER})
        GetValueField(row).SetCutsInTheMiddle(true);
    printWaitText.Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                         CInstrumentFontType<1>::Instance().GetFont(), FieldBackColour, FieldTextColour, 0,
                         GetViewBackGroundPainter(view));
    // A printer's name is one word, often wider than the line: it goes on over the next line
    // rather than lose its end, as Home shows it whole, and is cut in its middle where even so the
    // line does not fit.
    printWaitText.SetBreakWords(true);
    CFooter::Create(view, nullptr, CertificateFooterCaptions);
}

void CUICertificate::LayoutUi(const RECT& content, const RECT& footer)
{
    if (InstrumentTypeVariable.Get() == INSTRUMENT_TYPE_PELLUCOR)
    {
        CColumn::LayoutWithBand(content, 40, 50);
        CFooter::LayoutTight(footer);
    }
    else
    {
        CColumn::LayoutWithMargins(content, 48, 45);
        CFooter::LayoutWide(footer);
    }
    // The column keeps an eight-row height for its five rows: the line fits in what is left below,
    // across the content's whole width as on Home, so a name that fits there fits here.
    RECT wait = content;
    wait.top = content.bottom - 2 * ViewGrid.RowUnit;
    printWaitText.SetRect(wait);
}

std::string CUICertificate::GetItemText(int row)
{
    return row >= 0 && row < 5 ? itemTexts[std::size_t(row)] : std::string();
}

void CUICertificate::SetItemText(int row, const std::string& text)
{
    if (row < 0 || row >= 5)
        return;
    itemTexts[std::size_t(row)] = text;
    SetValueText(row, ScreenName(text));
}

void CUICertificate::ClearItemTexts()
{
    for (int row = 0; row < 5; ++row)
        SetItemText(row, std::string());
}

void CUICertificate::ShowGenderText(CInstrumentViewInterface* view, int value)
{
    const bool known = view && value >= 0 && value < 4;
    SetItemText(CERTIFICATE_ITEM_GENDER, known ? view->GetText(GenderTextIds[value]) : std::string());
}

void CKeyboardItemCertificateItem::OnDone()
{
    ApplyToView();
    OnCancel();
}

void CKeyboardItemCertificateItem::OnCancel()
{
    CertificateEditReturnFunctor.Open();
}

void CKeyboardItemCertificateText::ApplyToView()
{
    if (ui)
        ui->SetItemText(row, Literated(GetValue()));
}

void CKeyboardItemCertificateAge::ApplyToView()
{
    if (ui)
        ui->SetItemText(row, GetValue());
}

CInstrumentViewCertificate::CInstrumentViewCertificate(CInstrumentBase* host,
                                                       CCartridgeMonitorInterface* opticsModule,
                                                       CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewCertificate>(host, opticsModule, logClient, "Certificate"),
      patientIdItem(TextPatientId, CERTIFICATE_ITEM_PATIENT_ID, this),
      ownerItem(TextOwner, CERTIFICATE_ITEM_OWNER, this), ageItem(TextAge, CERTIFICATE_ITEM_AGE, this),
      breedItem(TextBreed, CERTIFICATE_ITEM_BREED, this)
{
    CertificateViewFunctor.SetReceiver(this);
    CertificateEditReturnFunctor.SetTarget(this);
}

CInstrumentViewCertificate::~CInstrumentViewCertificate()
{
    // The print thread reaches this view: it is woken from its pause and waited for first.
    StopAndWait();
    CertificateViewFunctor.SetReceiver(nullptr);
    if (CertificateEditReturnFunctor.GetTarget() == this)
        CertificateEditReturnFunctor.SetTarget(nullptr);
}

int CInstrumentViewCertificate::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewCertificate>::OnCreate(cs);
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextCertificate);
    CreateUi(this);

    RegisterCommand(GetButtonId(CERTIFICATE_FOOTER_CANCEL), &CInstrumentViewCertificate::OnCancelButton);
    RegisterCommand(GetButtonId(CERTIFICATE_FOOTER_PRINT), &CInstrumentViewCertificate::OnPrintButton);
    RegisterCommand(UINT(MAKEWPARAM(GetButtonId(CERTIFICATE_FOOTER_PRINT), PrintFinishedCode)),
                    &CInstrumentViewCertificate::OnPrintFinished);
    const CViewCommand<CInstrumentViewCertificate>::Handler rowCommands[5] = {
        &CInstrumentViewCertificate::OnEditPatientId, &CInstrumentViewCertificate::OnEditOwner,
        &CInstrumentViewCertificate::OnEditAge, &CInstrumentViewCertificate::OnEditBreed,
        &CInstrumentViewCertificate::OnStepGender};
    for (int row = 0; row < 5; ++row)
    {
        RegisterCommand(GetFunctionButton(row).GetControlId(), rowCommands[row]);
        RegisterCommand(GetValueField(row).GetControlId(), rowCommands[row]);
    }
    return result;
}

void CInstrumentViewCertificate::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewCertificate>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid.ContentRect, ViewGrid.FooterRect);
}

void CInstrumentViewCertificate::OnParam(CBloodTypeCertificateData& data)
{
    ClearItemTexts();
    for (CKeyboardItemCertificateItem* item : {static_cast<CKeyboardItemCertificateItem*>(&patientIdItem),
                                               static_cast<CKeyboardItemCertificateItem*>(&ownerItem),
                                               static_cast<CKeyboardItemCertificateItem*>(&ageItem),
                                               static_cast<CKeyboardItemCertificateItem*>(&breedItem)})
        item->Clear();
    // The first press on the gender row shows the first gender.
    gender.Set(CERTIFICATE_GENDER_MALE_NEUTERED);
    certificateData = data;
    patientIdItem.SetValue(certificateData.markerText);
    SetItemText(CERTIFICATE_ITEM_PATIENT_ID, Literated(certificateData.markerText));
}

bool CInstrumentViewCertificate::OnCancelButton(WPARAM*, LPARAM*)
{
    CertificateViewFunctor.Back();
    return true;
}

bool CInstrumentViewCertificate::OnPrintButton(WPARAM*, LPARAM*)
{
    // Disabled here, before any thread runs: a second press, or a command already queued behind
    // this one, finds the button disabled and prints nothing.
    if (!GetButton(CERTIFICATE_FOOTER_PRINT).Enable(false))
        return true;
    {
        Critical lock(&printMutex);
        printJob.reset(
            new CPrintJob{CompleteCertificate(), printFunction, printQueue, m_hWnd,
                          WPARAM(MAKEWPARAM(GetButtonId(CERTIFICATE_FOOTER_PRINT), PrintFinishedCode))});
    }
    // Print comes back only once the last print's thread has nothing left to do but end.
    StopAndWait();
    if (Start(0, 0) == nullptr)
    {
        {
            Critical lock(&printMutex);
            printJob.reset();
        }
        GetButton(CERTIFICATE_FOOTER_PRINT).Enable(true);
        CLogClient("Printing")
            .Error("The certificate was not printed: no thread could start to hand it over");
        MessageBox(this, GetText(TextWorkCannotStartTryAgain), GetText(TextPrint), MB_OK | MB_ICONERROR);
    }
    return true;
}

bool CInstrumentViewCertificate::OnPrintFinished(WPARAM*, LPARAM*)
{
    GetButton(CERTIFICATE_FOOTER_PRINT).Enable(true);
    ShowPrintWait();
    return true;
}

void CInstrumentViewCertificate::OnTick1s()
{
    ShowPrintWait();
}

void CInstrumentViewCertificate::ShowPrintWait()
{
    const CPrintWaitLine line = PrintWaitText(printQueue ? printQueue->GetPrintWait() : CPrintWait{});
    if (line.text != printWaitText.GetText())
        printWaitText.SetText(line.text, line.nameStart, line.nameLength);
}

void CInstrumentViewCertificate::OpenKeyboard(CKeyboardItemCertificateItem& item)
{
    KeyboardViewFunctor.OpenWith(item);
}

bool CInstrumentViewCertificate::OnEditPatientId(WPARAM*, LPARAM*)
{
    OpenKeyboard(patientIdItem);
    return true;
}

bool CInstrumentViewCertificate::OnEditOwner(WPARAM*, LPARAM*)
{
    OpenKeyboard(ownerItem);
    return true;
}

bool CInstrumentViewCertificate::OnEditAge(WPARAM*, LPARAM*)
{
    OpenKeyboard(ageItem);
    return true;
}

bool CInstrumentViewCertificate::OnEditBreed(WPARAM*, LPARAM*)
{
    OpenKeyboard(breedItem);
    return true;
}

bool CInstrumentViewCertificate::OnStepGender(WPARAM*, LPARAM*)
{
    gender.Increment();
    ShowGenderText(this, int(gender.Get()));
    return true;
}

CKeyboardItemCertificateItem& CInstrumentViewCertificate::GetKeyboardItem(eCertificateUserItems row)
{
    switch (row)
    {
    case CERTIFICATE_ITEM_OWNER:
        return ownerItem;
    case CERTIFICATE_ITEM_AGE:
        return ageItem;
    case CERTIFICATE_ITEM_BREED:
        return breedItem;
    default:
        return patientIdItem;
    }
}

CBloodTypeCertificateData CInstrumentViewCertificate::CompleteCertificate()
{
    CBloodTypeCertificateData data = certificateData;
    const int languageValue = data.language == 10 ? int(LanguageSetting.Get()) : data.language;
    const CInstrumentLanguageHandler texts(static_cast<eInstrumentLanguage>(languageValue));
    for (int row = 0; row < 5; ++row)
    {
        const std::string text = GetItemText(row);
        if (row == CERTIFICATE_ITEM_PATIENT_ID && !data.rows.empty())
        {
            // The patient ID row stays, even emptied, and the marker follows it.
            data.rows.front().second = text;
            data.markerText = text;
            continue;
        }
        if (text.empty())
            continue;
        const std::string value =
            row == CERTIFICATE_ITEM_GENDER ? texts.GetText(GenderTextIds[int(gender.Get())]) : text;
        data.rows.emplace_back(texts.GetText(CertificateItemCaptions[row]) + ":", value);
    }
    return data;
}

void CInstrumentViewCertificate::Execute(int, int)
{
    std::unique_ptr<CPrintJob> job;
    {
        Critical lock(&printMutex);
        job = std::move(printJob);
    }
    if (!job)
        return;
    if (job->print)
        job->print(job->data);
    // Behind the results handed over before it; a certificate the printer refuses waits with them.
    else if (job->queue)
        job->queue->Add(job->data);
    else
        // Printed past the queue it would be in no journal: a crash in its print could lose it.
        CLogClient("Printing")
            .Error(CPrintout(job->data).Name() + " was not printed: there is no print queue to hand it to");
    // The pause keeps a hasty second press from printing the page twice; the view's end cuts it
    // short, and then no one is left to hand Print back to.
    if (!PauseUnlessStopping(3000))
        return;
    ::PostMessage(job->view, WM_COMMAND, job->finished, 0);
}
