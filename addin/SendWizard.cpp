// The send command's wizard run: the pages built for this send, the sheet filled from the
// operation, and the user's choices copied back after Finish.
#include "PgIntro.h"
#include "PgRecips.h"
#include "PgTemp.h"
#include "PgWorkflow.h"
#include "SendBtn.h"
#include "WizSheet.h"
#include "qbwin/property_sheet.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

using namespace qbwin;

HRESULT CSendBtn::RunWizard(OpSendDoc& op, const CCredentials& credentials)
{
    CConfig config;
    const bool showIntro = SendSetting(config, "ShowWizIntro", 1) != 0;
    CPgIntro intro;
    CPgTemp templates(showIntro ? kMiddlePage : kFirstPage);
    CPgRecips recipients;
    CPgWorkflow workflow;

    std::string url;
    if (const HRESULT hr = config.GetServiceUrl(url); FAILED(hr))
        return hr;
    // Each wizard starts on a fresh session to the current host.
    CloseWebService();
    if (const HRESULT hr = OpenWebService(url); FAILED(hr))
        return hr;

    CCredentials logon = credentials;
    CWizSheet sheet(logon);
    if (showIntro)
        sheet.AddPage(&intro);
    sheet.AddPage(&templates);
    sheet.AddPage(&recipients);
    sheet.AddPage(&workflow);
    sheet.SetWizardMode();
    sheet.m_pApplication = m_pApplication;
    for (const auto& recip : op.m_Recips)
        sheet.m_Recips.push_front(recip.get());
    for (const auto& part : op.m_BodyParts)
        sheet.m_BodyParts.push_front(part.get());
    sheet.LinkPages();
    sheet.m_SubmitInfo = op.m_Submit;
    sheet.m_strSubject = op.m_strSubject;

    if (sheet.DoModal() != ID_WIZFINISH) {
        sheet.m_pSelectedTemplate = nullptr;  // the template page deletes every template it listed
        return kSendCancelled;
    }
    if (showIntro && intro.m_bDontShowAgain)
        config.SetDword("ShowWizIntro", 0);
    op.m_Submit = sheet.m_SubmitInfo;
    op.m_Submit.Template = templates.ReleaseTemplate(sheet.m_pSelectedTemplate);
    op.m_Submit.ShowReceipt = SendSetting(config, "ShowReceipt", 1) ? 1 : 0;
    return S_OK;
}
