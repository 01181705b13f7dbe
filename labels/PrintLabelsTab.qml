pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Labels
import Corvella.State
import Corvella.Shell
import Corvella.PrintLabels

// Tab 2: edit the sticker's texts (AppState.stickerData, filled by a valid run on Validate), keep
// the contact line, choose the sticker size, see the sticker as it prints with zoom steps, and
// print it: a printer without the sticker's paper is asked about first, and a print that did not
// reach the printer, or went into a file, is said. Size and zoom belong to this view and start
// afresh at every visit.
Item {
    id: root

    // The size shown and printed (a new view starts at large, the type's default), and the zoom.
    property stickerSize selectedSize
    property real zoomFactor: 1.0
    readonly property list<real> zoomSteps: [0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0]

    // At zoom 1 the sticker just fits a box of 340 x 260.
    readonly property real fitScale: Math.min(340 / selectedSize.width, 260 / selectedSize.height)
    readonly property real previewScale: fitScale * zoomFactor

    // The next step below (above) the zoom; the 0.01 keeps a zoom that sits on a step from
    // choosing that step again. At the last step the zoom stays.
    function zoomOut() {
        const t = zoomFactor - 0.01
        for (let i = zoomSteps.length - 1; i >= 0; --i) {
            if (zoomSteps[i] < t) {
                zoomFactor = zoomSteps[i]
                return
            }
        }
    }
    function zoomIn() {
        const t = zoomFactor + 0.01
        for (let i = 0; i < zoomSteps.length; ++i) {
            if (zoomSteps[i] > t) {
                zoomFactor = zoomSteps[i]
                return
            }
        }
    }
    // The preview and the next print follow; the zoom stays.
    function chooseSize(size: stickerSize) {
        selectedSize = size
    }
    function resetZoom() {
        zoomFactor = 1.0
    }
    function saveContactInfo() {
        PrintLabelsActions.saveContactInfo(AppState.stickerData.contactInfo)
    }
    function printLabel() {
        printJob.printSticker(AppState.stickerData, root.selectedSize)
    }
    // A printer without paper of the sticker's size: print on the paper it has, or not at all.
    function askToFit(message: string, informative: string) {
        fitAlert.message = message
        fitAlert.informative = informative
        fitAlert.open()
    }
    // How a print ended, where there is something to say: not printed, or saved as a file.
    function tellOutcome(warning: bool, message: string, informative: string) {
        outcomeAlert.warning = warning
        outcomeAlert.message = message
        outcomeAlert.informative = informative
        outcomeAlert.open()
    }

    StickerPrintJob {
        id: printJob
        onFitAsked: (message, informative) => root.askToFit(message, informative)
        onEnded: (outcome, message, informative) => {
            if (message !== "")
                root.tellOutcome(outcome === StickerPrintJob.NotPrinted, message, informative)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The control panel: fields, contact line, size picker, print button.
        Rectangle {
            objectName: "controlPanel"
            Layout.preferredWidth: 300
            Layout.minimumWidth: 300
            Layout.maximumWidth: 300
            Layout.fillHeight: true
            color: AppPalette.sidebarBackground

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 0

                Text {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 20
                    text: "PRINT LABELS"
                    font.pixelSize: 34
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -0.5
                    color: AppPalette.textPrimary
                    wrapMode: Text.Wrap
                }

                // The fields scroll, so the size picker and the print button stay in view.
                ScrollView {
                    id: formScroller
                    objectName: "fieldForm"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    clip: true
                    // Shown while there is more to scroll to.
                    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn
                                                                               : ScrollBar.AsNeeded

                    Item {
                        // Clear of the scroll bar while it shows.
                        width: formScroller.availableWidth
                               - (formScroller.ScrollBar.vertical.policy === ScrollBar.AlwaysOn
                                  ? formScroller.ScrollBar.vertical.width + 2 : 0)
                        implicitHeight: form.implicitHeight + 8

                        ColumnLayout {
                            id: form
                            width: parent.width
                            spacing: 10

                            LabeledField {
                                objectName: "titleField"
                                caption: "Film Title"
                                text: AppState.stickerData.title
                                onEdited: value => AppState.stickerData.title = value
                            }
                            LabeledField {
                                objectName: "aspectRatioField"
                                caption: "Aspect Ratio"
                                text: AppState.stickerData.aspectRatio
                                onEdited: value => AppState.stickerData.aspectRatio = value
                            }
                            LabeledField {
                                objectName: "frameRateField"
                                caption: "Frame Rate"
                                text: AppState.stickerData.frameRate
                                onEdited: value => AppState.stickerData.frameRate = value
                            }
                            LabeledField {
                                objectName: "audioConfigField"
                                caption: "Audio Config"
                                text: AppState.stickerData.audioConfig
                                onEdited: value => AppState.stickerData.audioConfig = value
                            }
                            LabeledField {
                                objectName: "formatField"
                                caption: "Format"
                                text: AppState.stickerData.format
                                onEdited: value => AppState.stickerData.format = value
                            }
                            LabeledField {
                                objectName: "resolutionField"
                                caption: "Resolution"
                                text: AppState.stickerData.resolution
                                onEdited: value => AppState.stickerData.resolution = value
                            }
                            LabeledField {
                                objectName: "languageField"
                                caption: "Language"
                                text: AppState.stickerData.language
                                onEdited: value => AppState.stickerData.language = value
                            }
                            LabeledField {
                                objectName: "contentTypeField"
                                caption: "Content Type"
                                text: AppState.stickerData.contentType
                                onEdited: value => AppState.stickerData.contentType = value
                            }
                            LabeledField {
                                objectName: "packageTypeField"
                                caption: "Package Type"
                                text: AppState.stickerData.packageType
                                onEdited: value => AppState.stickerData.packageType = value
                            }

                            // The contact line: several lines may be typed; stored at every change.
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3

                                Text {
                                    text: "Contact Info"
                                    font.pixelSize: 10
                                    color: AppPalette.textSecondary
                                }
                                ScrollView {
                                    id: contactScroller
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 44
                                    clip: true
                                    background: Rectangle {
                                        radius: 6
                                        color: AppPalette.cardBackground
                                    }

                                    TextArea {
                                        id: contactEditor
                                        objectName: "contactEditor"
                                        text: AppState.stickerData.contactInfo
                                        font.family: SystemStyle.monospaceFamily
                                        font.pixelSize: 10
                                        color: AppPalette.textPrimary
                                        selectionColor: AppPalette.alpha(AppPalette.infoBlue, 0.4)
                                        selectedTextColor: AppPalette.textPrimary
                                        wrapMode: TextEdit.Wrap
                                        selectByMouse: true
                                        leftPadding: 5
                                        rightPadding: 5
                                        topPadding: 4
                                        bottomPadding: 4
                                        background: null
                                        // Only a change typed here differs from the shared
                                        // value: showing the tab stores nothing.
                                        onTextChanged: {
                                            if (text !== AppState.stickerData.contactInfo) {
                                                AppState.stickerData.contactInfo = text
                                                root.saveContactInfo()
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Divider {}

                // The size picker: one row per size, the chosen one checked in gold.
                ColumnLayout {
                    objectName: "sizePicker"
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        text: "LABEL SIZE"
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.family: SystemStyle.monospaceFamily
                        font.letterSpacing: 1.5
                        color: AppPalette.textSecondary
                    }
                    Repeater {
                        model: PrintLabelsActions.sizes

                        delegate: AbstractButton {
                            id: sizeRow
                            required property var modelData
                            required property int index
                            readonly property bool selected: sizeRow.modelData.id === root.selectedSize.id

                            objectName: "sizeRow" + index
                            Layout.fillWidth: true
                            text: sizeRow.modelData.caption
                            onClicked: root.chooseSize(sizeRow.modelData)

                            contentItem: Row {
                                spacing: 8

                                SymbolIcon {
                                    objectName: "sizeMark"
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: sizeRow.selected ? "checkmark.circle.fill" : "circle"
                                    size: 13
                                    color: sizeRow.selected ? AppPalette.accentGold : AppPalette.textSecondary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: sizeRow.text
                                    font.pixelSize: 10
                                    color: AppPalette.textPrimary
                                    textFormat: Text.PlainText
                                }
                            }
                            background: Item {
                                FocusRing {
                                    visible: sizeRow.visualFocus
                                    radius: 6
                                }
                            }
                        }
                    }
                }

                Divider {}

                DCPPrimaryButton {
                    objectName: "printButton"
                    Layout.fillWidth: true
                    text: "Print Label…"
                    symbol: "printer.fill"
                    color: AppPalette.accentGold
                    onClicked: root.printLabel()
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Qt.rgba(1, 1, 1, 0.05)
        }

        // The preview pane: zoom toolbar over the scaled sticker.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 16
                Layout.bottomMargin: 12
                spacing: 10

                Text {
                    text: "PREVIEW"
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.family: SystemStyle.monospaceFamily
                    font.letterSpacing: 1.5
                    color: AppPalette.textSecondary
                }
                Item {
                    Layout.fillWidth: true
                }
                ZoomButton {
                    objectName: "zoomOutButton"
                    symbol: "minus"
                    enabled: root.zoomFactor > 0.51
                    onClicked: root.zoomOut()
                }
                Text {
                    objectName: "zoomPercent"
                    Layout.preferredWidth: 42
                    horizontalAlignment: Text.AlignHCenter
                    text: (root.zoomFactor * 100).toFixed(0) + "%"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.family: SystemStyle.monospaceFamily
                    color: AppPalette.textSecondary
                }
                ZoomButton {
                    objectName: "zoomInButton"
                    symbol: "plus"
                    enabled: root.zoomFactor < 2.99
                    onClicked: root.zoomIn()
                }
                AbstractButton {
                    id: resetButton
                    objectName: "resetZoomButton"
                    enabled: root.zoomFactor !== 1.0
                    text: "Reset"
                    onClicked: root.resetZoom()

                    contentItem: Text {
                        text: resetButton.text
                        font.pixelSize: 11
                        color: AppPalette.alpha(AppPalette.textSecondary, resetButton.enabled ? 1 : 0.3)
                    }
                    background: Item {
                        FocusRing {
                            visible: resetButton.visualFocus
                            radius: 6
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: SystemStyle.separator
                opacity: 0.2
            }

            // The sticker at the preview's scale with a soft shadow and 40 points around it;
            // centred while it is smaller than the pane, scrolled when larger.
            ScrollView {
                id: previewScroller
                objectName: "previewScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: previewBox.width
                contentHeight: previewBox.height
                ScrollBar.horizontal.policy: contentWidth > availableWidth ? ScrollBar.AlwaysOn
                                                                           : ScrollBar.AsNeeded
                ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn
                                                                           : ScrollBar.AsNeeded

                Item {
                    id: previewBox
                    objectName: "previewBox"
                    x: Math.max(0, (previewScroller.availableWidth - width) / 2)
                    y: Math.max(0, (previewScroller.availableHeight - height) / 2)
                    width: sticker.width + 80
                    height: sticker.height + 80

                    PreviewShadow {
                        x: sticker.x - extent
                        y: sticker.y - extent
                        width: sticker.width + 2 * extent
                        height: sticker.height + 2 * extent
                        color: Qt.rgba(0, 0, 0, 0.25)
                        blurRadius: 10
                        offsetY: 4
                    }
                    StickerPreviewView {
                        id: sticker
                        objectName: "stickerPreview"
                        x: 40
                        y: 40
                        width: root.selectedSize.width * root.previewScale
                        height: root.selectedSize.height * root.previewScale
                        stickerData: AppState.stickerData
                        stickerSize: root.selectedSize
                    }
                }
            }
        }
    }

    AppAlert {
        id: fitAlert
        objectName: "fitAlert"
        warning: true
        acceptText: "Print to Fit"
        rejectText: "Cancel"
        rejectIsDefault: true
        onAccepted: printJob.printToFit()
        // Cancel, Escape: nothing prints. Once the closing is over, whichever order the dialog
        // gives its signals in; after Print to Fit no question is left to drop.
        onClosed: dropFitQuestion.start()
    }
    Timer {
        id: dropFitQuestion
        interval: 0
        onTriggered: printJob.cancelFit()
    }

    AppAlert {
        id: outcomeAlert
        objectName: "printOutcomeAlert"
    }

    // A caption over a single-line field bound to one sticker text; the placeholder is the
    // caption. Typing changes the text at once.
    component LabeledField: ColumnLayout {
        id: field
        property string caption
        property string text
        signal edited(string value)

        Layout.fillWidth: true
        spacing: 3

        Text {
            text: field.caption
            font.pixelSize: 10
            color: AppPalette.textSecondary
        }
        TextField {
            Layout.fillWidth: true
            text: field.text
            placeholderText: field.caption
            placeholderTextColor: AppPalette.alpha(AppPalette.textSecondary, 0.6)
            font.pixelSize: 13
            color: AppPalette.textPrimary
            selectionColor: AppPalette.alpha(AppPalette.infoBlue, 0.4)
            selectedTextColor: AppPalette.textPrimary
            selectByMouse: true
            leftPadding: 6
            rightPadding: 6
            topPadding: 4
            bottomPadding: 4
            background: Rectangle {
                implicitHeight: 24
                radius: 5
                color: AppPalette.cardBackground
                border.width: 1
                border.color: parent.activeFocus ? AppPalette.alpha(AppPalette.infoBlue, 0.7)
                                                 : AppPalette.alpha(AppPalette.textSecondary, 0.35)
            }
            onTextEdited: field.edited(text)
        }
    }

    // The panel's dividers, with 12 points above and below.
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        implicitHeight: 1
        color: SystemStyle.separator
    }

    // A zoom step button: a symbol on a small rounded tile, dimmed while it cannot step further.
    component ZoomButton: AbstractButton {
        id: zoomButton
        property string symbol

        implicitWidth: 26
        implicitHeight: 26

        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                name: zoomButton.symbol
                size: 11
                font.weight: Font.DemiBold
                color: AppPalette.alpha(AppPalette.textSecondary, zoomButton.enabled ? 1 : 0.3)
            }
        }
        background: Rectangle {
            radius: 6
            color: AppPalette.sidebarBackground

            FocusRing {
                visible: zoomButton.visualFocus
                radius: 8
            }
        }
    }
}
