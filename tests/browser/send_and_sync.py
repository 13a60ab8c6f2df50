"""The whole send and sync, worked in the page as a person works it: the sample mail's PDF sent
for signature through the wizard with a template that has parameters, the document signed on the
service's own page in the same browser, the receipt brought up to date from the Tasks folder.
Then what the service received and what the receipt shows are checked."""

import os
import re

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains

MAIL = "Lease for 12 Harbour Row"
PDF = "Lease 12 Harbour Row.pdf"
ACCOUNT = ("ada.lindqvist@example.com", "7c1e2f0a-3b5d-4e8f-9a21-6d4c0b8e1f35")
WIZARD = "Quillbrook-It Wizard"
TEMPLATE = "Purchase Order Approval"
# An open cell editor is named as the focused control (it carries its list's id).
EDITOR = -2147483648
RECIPIENTS, PARAMETERS = 20020, 20021
VALUES = {"ManagerName": "Maria Olsen", "FinanceName": "Per Holm", "Amount": "1250.00"}


def log_on(page, shot):
    login = "Quillbrook Login"
    page.check_layout(page.dialog(login))
    page.type_into(login, 20010, ACCOUNT[0], replace=True)
    page.type_into(login, 20011, ACCOUNT[1], secret=True)
    page.choose(login, 20040, "sandbox")
    page.shot(shot)
    page.button(login, "OK")


def wizard_page(page, caption):
    """Waits for the wizard's page of that caption and checks its layout."""
    page.wait('the wizard page "%s"' % caption, lambda: caption in page.dialog(WIZARD).find_element(
        By.CSS_SELECTOR, ".page-caption").text)
    page.check_layout(WIZARD)


def cells_of(page, control):
    """The list's rows as lists of their cells' texts."""
    return [[td.text for td in row.find_elements(By.TAG_NAME, "td")]
            for row in page.control(WIZARD, control).find_elements(By.CSS_SELECTOR, "tr[data-row]")]


def click_cell(page, control, first, column=1):
    """Clicks the cell in the column of the row whose first cell reads `first` (None: the first row)."""
    def attempt():
        for row in page.control(WIZARD, control).find_elements(By.CSS_SELECTOR, "tr[data-row]"):
            cells = row.find_elements(By.TAG_NAME, "td")
            if len(cells) > column and first in (None, cells[0].text):
                cells[column].click()
                return True
        return False
    page.wait("the row %s of list %d" % (first, control), attempt)


def cell(page, control, first, column=1):
    return next((row[column] for row in cells_of(page, control) if row and row[0] == first), None)


def edit_cell(page, control, first, typed):
    """Clicks a row's value cell and types into the editor that opens over it."""
    click_cell(page, control, first)
    page.wait("the cell's editor", lambda: page.driver.switch_to.active_element.get_attribute("data-control")
              == str(EDITOR))
    ActionChains(page.driver).send_keys(typed, Keys.TAB).perform()
    page.wait("the value in the cell", lambda: cell(page, control, first) == typed)


def send(page):
    page.folder("Inbox")
    page.open_item(MAIL)
    page.client_button("Quillbrook-It", MAIL)
    log_on(page, "send-login")

    wizard_page(page, "3 Easy Steps")
    page.shot("wizard-1-intro")
    page.button(WIZARD, "Next >")

    wizard_page(page, "Choose a Template")
    page.wait("the templates", lambda: TEMPLATE in page.control(WIZARD, 20018).text)
    page.choose(WIZARD, 20018, TEMPLATE)
    page.wait("the template's details", lambda: page.control(WIZARD, 20034).text == TEMPLATE)
    page.check_layout(WIZARD)
    page.shot("wizard-2-template")
    page.button(WIZARD, "Next >")

    wizard_page(page, "Recipient Roles and Parameters")
    click_cell(page, RECIPIENTS, None)
    page.wait("the role's list", lambda: page.control(WIZARD, EDITOR).tag_name == "select")
    page.choose(WIZARD, EDITOR, "Manager")
    # The next cell's click ends the role's editor, which keeps what it shows.
    for name, value in VALUES.items():
        edit_cell(page, PARAMETERS, name, value)
    page.wait("the role chosen", lambda: cells_of(page, RECIPIENTS)[0][1] == "Manager")
    page.wait("Next enabled", lambda: "disabled" not in page.control(WIZARD, 12324).get_attribute("class"))
    page.check_layout(WIZARD)
    page.shot("wizard-3-roles")
    if page.docs_shot:
        page.wait("the picture saved", lambda: page.dialog(WIZARD).screenshot(page.docs_shot))
    page.button(WIZARD, "Next >")

    wizard_page(page, "Workflow Settings")
    page.shot("wizard-4-workflow")
    page.button(WIZARD, "Finish")
    page.closed(WIZARD)


def close_items(page):
    """Closes the item windows, one after the other."""
    def windows():
        return page.driver.find_elements(By.CSS_SELECTOR, ".inspector")
    while windows():
        count = len(windows())
        page.wait("an item window's close", lambda: windows()[0].find_element(By.CSS_SELECTOR, ".close").click() or True)
        page.wait("the item window to close", lambda: len(windows()) < count)


def receipt_text(page):
    """What the receipt's item window shows."""
    close_items(page)
    page.folder("Tasks")
    page.open_item(MAIL)
    return page.wait("the receipt's window", lambda: page.driver.find_element(By.CSS_SELECTOR, ".inspector").text)


def sign_on_service_page(page, url):
    """Opens the receipt's address in a new tab of the same browser, signs, comes back."""
    driver = page.driver
    client = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(url)
    page.wait("the document's page", lambda: driver.find_elements(By.TAG_NAME, "h1"))
    assert "In Progress" in driver.find_element(By.TAG_NAME, "body").text, driver.page_source
    page.shot("service-before")
    driver.find_element(By.XPATH, "//button[text()='Sign the document']").click()
    page.wait("the document signed", lambda: "Completed" in driver.find_element(By.TAG_NAME, "body").text)
    page.shot("service-signed")
    driver.close()
    driver.switch_to.window(client)


def sync(page):
    page.folder("Tasks")
    page.client_button("Quilltally-It")
    log_on(page, "sync-login")
    page.closed("Quillbrook Login")
    page.wait("the sync to end", lambda: not page.driver.find_elements(By.CSS_SELECTOR, ".dialog"), seconds=30)


def send_and_sync(page, output):
    page.wait("the folders", lambda: page.driver.find_elements(By.CSS_SELECTOR, "#folders li"))
    send(page)

    received = page.sandbox.documents()
    assert len(received) == 1, received
    document_id, record = next(iter(received.items()))
    with open(os.path.join(page.examples, "mailbox", "Attachments", "0a11ce01-" + PDF), "rb") as sent:
        assert page.sandbox.document_bytes(document_id) == sent.read(), "the service holds another file"
    assert record["TemplateId"] == "TPL-PO-APPROVAL" and record["DocumentName"] == MAIL, record
    assert record["UserName"] == ACCOUNT[0] and record["Status"] == "In Progress", record
    parameters = {p["Name"]: p["Value"] for p in record["Parameters"]}
    for name, value in VALUES.items():
        assert parameters.get(name) == value, "%s=%s not received: %s" % (name, value, parameters)
    signers = {s["Role"]: s["Name"] for s in record["Signers"]}
    assert signers == {"Manager": VALUES["ManagerName"], "Finance": VALUES["FinanceName"]}, signers

    text = receipt_text(page)
    found = re.search(r"https://\S+DocumentDetails\.aspx\?0=\w+&1=\w+", text)
    assert found, "the receipt names no address: " + text
    assert document_id in found.group(0), (document_id, found.group(0))
    page.shot("receipt-in-progress")
    close_items(page)
    sign_on_service_page(page, found.group(0))

    sync(page)
    assert page.sandbox.documents()[document_id]["Status"] == "Completed", page.sandbox.documents()
    page.folder("Tasks")
    row = page.wait("the receipt complete", lambda: next(
        (r for r in page.item_rows() if MAIL in r[0] and "Completed" in r), None))
    text = receipt_text(page)
    page.shot("receipt-complete")
    attachments = text.split("Attachments\n", 1)[-1].split("\n", 1)[0]
    assert "Signed Copy" in attachments.split("; "), "no signed copy attached: " + text
    assert "Completed" in text and row[2] == "100", (row, text)
    close_items(page)
