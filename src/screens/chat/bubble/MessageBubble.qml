import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivo

// One message of the chat list: the bubble on its side, the sender's name in groups, the
// content and the footer. A long press or a right click opens the message menu.
// The chat list reuses bubbles for other messages (creating one costs more than a frame has to
// spare when messages pour in): what belongs to one message alone, the media view with the
// consent given to it and an open menu, goes when the bubble is put aside.
Item {
    id: bubble
    objectName: pooled ? "" : "message_" + messageId

    required property string messageId
    required property string senderName
    required property string content
    required property string contentType
    required property string mediaName
    required property string mediaUrl
    required property string externalMediaUrl
    required property string externalMediaHost
    required property string mediaMime
    required property double createdAt
    required property bool isEdited
    required property bool isMe
    required property bool isRead
    required property bool canCopy
    required property bool canEdit
    property bool isGroup
    // For the views that reach the server or the system (opening a file).
    property var session
    // Put aside by the list until it shows another message.
    property bool pooled: false
    property Menu menu: null

    signal copyRequested()
    signal editRequested()
    signal deleteRequested()
    signal imageOpened(string url)
    signal noticeRequested(string text)
    // A link in the message's Markdown was clicked; the chat screen decides how to open it.
    signal linkActivated(string url)

    readonly property real horizontalPadding: 12
    readonly property real maxBubbleWidth: Window.width * vm.maxWidthShare

    implicitHeight: card.height + 6

    MessageBubbleViewModel {
        id: vm
        isMe: bubble.isMe
        isGroup: bubble.isGroup
        isRead: bubble.isRead
        dark: Theme.dark
        senderName: bubble.senderName
        content: bubble.content
        contentType: bubble.contentType
        createdAt: bubble.createdAt
        isEdited: bubble.isEdited
        canCopy: bubble.canCopy
        canEdit: bubble.canEdit
        onCopyRequested: bubble.copyRequested()
        onEditRequested: bubble.editRequested()
        onDeleteRequested: bubble.deleteRequested()
    }

    function openMenu(position) {
        menu = menuComponent.createObject(bubble)
        menu.popup(bubble, position.x, position.y)
    }

    ListView.onPooled: {
        pooled = true
        if (menu)
            menu.close()
    }
    ListView.onReused: pooled = false

    Rectangle {
        id: card
        objectName: "bubble"
        x: vm.isMe ? bubble.width - width - 12 : 12
        y: 3
        width: Math.min(bubble.maxBubbleWidth,
                        Math.max(body.implicitWidth,
                                 senderLabel.visible ? senderLabel.implicitWidth : 0,
                                 footer.implicitWidth) + 2 * bubble.horizontalPadding)
        height: column.height + 16
        radius: vm.cornerRadius
        color: vm.background

        // The bottom corner on the sender's side is sharper than the other three.
        Rectangle {
            width: vm.cornerRadius
            height: vm.cornerRadius
            radius: vm.tailRadius
            color: card.color
            anchors.bottom: parent.bottom
            x: vm.isMe ? card.width - width : 0
        }

        Column {
            id: column
            x: bubble.horizontalPadding
            y: 8
            width: card.width - 2 * bubble.horizontalPadding
            spacing: Theme.spaceXs

            PlainLabel {
                id: senderLabel
                objectName: "senderName"
                visible: vm.showsSenderName
                text: vm.senderName
                color: Theme.senderName
                font.pixelSize: Theme.textSmall
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, column.width)
            }

            Item {
                id: body
                implicitWidth: textContent.visible
                               ? (vm.fillsWidth ? bubble.maxBubbleWidth : naturalText.implicitWidth)
                             : markdownContent.visible ? markdownContent.implicitWidth
                             : media.implicitWidth
                width: column.width
                height: textContent.visible ? textContent.height
                      : markdownContent.visible ? markdownContent.height
                      : media.implicitHeight

                // The text's width unwrapped (its longest line), which the bubble shrinks to.
                Text {
                    id: naturalText
                    visible: false
                    text: vm.fillsWidth ? "" : textContent.text
                    textFormat: Text.PlainText
                    font: textContent.font
                }

                Text {
                    id: textContent
                    objectName: "messageText"
                    visible: vm.contentKind === "text"
                    width: parent.width
                    text: vm.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: vm.textColor
                    font.pixelSize: Theme.textBody
                }

                MarkdownView {
                    id: markdownContent
                    objectName: "messageMarkdown"
                    visible: vm.contentKind === "markdown"
                    width: parent.width
                    content: vm.contentKind === "markdown" ? vm.content : ""
                    isMe: vm.isMe
                    dark: Theme.dark
                    maxWidth: bubble.maxBubbleWidth - 2 * bubble.horizontalPadding
                    onLinkActivated: url => bubble.linkActivated(url)

                    // Where a link goes, before it is clicked; drawn as plain text like any
                    // other text from the sender. Made only while a link is hovered.
                    Loader {
                        active: markdownContent.hoveredLink !== ""
                        sourceComponent: ToolTip {
                            id: linkTarget
                            objectName: "linkTarget"
                            visible: true
                            delay: 300
                            contentItem: PlainLabel {
                                text: markdownContent.hoveredLink
                                color: linkTarget.Material.foreground
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 3
                                elide: Text.ElideRight
                            }
                        }
                    }
                }

                Loader {
                    id: media
                    active: !bubble.pooled && !textContent.visible && !markdownContent.visible
                    sourceComponent: vm.contentKind === "image" ? imageView
                                     : vm.contentKind === "file" ? fileView : audioView
                }
            }

            Row {
                id: footer
                objectName: "footer"
                x: vm.isMe ? column.width - width : 0
                spacing: Theme.spaceXs

                PlainLabel {
                    objectName: "messageTime"
                    text: vm.timeText
                    color: vm.footerColor
                    font.pixelSize: Theme.textCaption
                }
                PlainLabel {
                    objectName: "editedMark"
                    visible: vm.isEdited
                    text: qsTr("edited")
                    color: vm.footerColor
                    font.pixelSize: Theme.textCaption
                }
                Icon {
                    objectName: "readTicks"
                    visible: vm.tickCount > 0
                    name: vm.tickCount === 2 ? "done_all" : "done"
                    size: 14
                    color: vm.tickColor
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        TapHandler {
            onLongPressed: bubble.openMenu(card.mapToItem(bubble, point.position))
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: bubble.openMenu(card.mapToItem(bubble, point.position))
        }
    }

    Component {
        id: imageView
        ImageContent {
            mediaUrl: bubble.mediaUrl
            externalUrl: bubble.externalMediaUrl
            externalHost: bubble.externalMediaHost
            backdrop: vm.background
            textColor: vm.textColor
            onOpened: url => bubble.imageOpened(url)
        }
    }

    Component {
        id: fileView
        FileContent {
            mediaUrl: bubble.mediaUrl
            mediaName: bubble.mediaName
            mediaMime: bubble.mediaMime
            session: bubble.session
            textColor: vm.textColor
            maxWidth: bubble.maxBubbleWidth - 2 * bubble.horizontalPadding
            onOpenFailed: reason => bubble.noticeRequested(reason)
        }
    }

    Component {
        id: audioView
        AudioContent {
            session: bubble.session
            url: bubble.mediaUrl
            isMe: vm.isMe
            textColor: vm.textColor
        }
    }

    Component {
        id: menuComponent

        Menu {
            objectName: "messageMenu"
            onClosed: destroy()

            Repeater {
                model: vm.menuEntries

                MenuItem {
                    id: entry
                    required property string modelData
                    readonly property bool danger: modelData === "delete"
                    objectName: "menu_" + modelData
                    text: qsTr(modelData)
                    onTriggered: vm.choose(modelData)

                    contentItem: Row {
                        spacing: Theme.spaceM
                        leftPadding: Theme.spaceXs
                        Icon {
                            name: entry.modelData === "copy" ? "content_copy" : entry.modelData
                            size: 20
                            color: entry.danger ? Theme.failure : Theme.subtle
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        PlainLabel {
                            text: entry.text
                            color: entry.danger ? Theme.failure : Material.foreground
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
