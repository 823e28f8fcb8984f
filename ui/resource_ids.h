// Numbers of the dialog templates, controls, pictures, bitmaps and the icon, shared by the .rc
// files, the program, its tests and tools/notice. Only #define lines: windres reads this too.
// The numbers are those the client's skins and earlier updaters use; do not renumber.
#ifndef UPD_UI_RESOURCE_IDS_H
#define UPD_UI_RESOURCE_IDS_H

// Dialog templates.
#define IDD_NOTICE 18624  // the new-version notice
#define IDD_UPDATE 18625  // the update dialog
#define IDD_SHADOW 18650  // the shadow window behind the update dialog

// Controls of the update dialog (IDD_UPDATE).
#define IDC_UPDATE_CLOSE 18605
#define IDC_UPDATE_TITLE_CLOSE 18606
#define IDC_UPDATE_START 18609
#define IDC_UPDATE_DOWNLOAD_BAR 18610
#define IDC_UPDATE_STATUS 18614
#define IDC_UPDATE_NEW_VERSION 18616
#define IDC_UPDATE_TITLE_PICTURE 18621
#define IDC_UPDATE_TITLE 18622
#define IDC_UPDATE_BUSY_BAR 18739
#define IDC_UPDATE_PERCENT 18741
#define IDC_UPDATE_BACKGROUND 18742  // "后台更新": go on from the tray icon
#define IDC_UPDATE_SECOND_CLOSE 18743
#define IDC_UPDATE_NOTES 18744

// Controls of the new-version notice (IDD_NOTICE).
#define IDC_NOTICE_CLOSE 18605
#define IDC_NOTICE_NEXT_TIME 18607
#define IDC_NOTICE_INSTALL_NOW 18608
#define IDC_NOTICE_CURRENT 18611   // the installed version
#define IDC_NOTICE_HEADLINE 18612
#define IDC_NOTICE_NEW 18619       // the new version
#define IDC_NOTICE_LINK 18620      // the website link
#define IDC_NOTICE_TITLE 18622

// PNG pictures (resource type "PNG") of the program: backgrounds, shadow and text buttons.
#define IDP_CLOSE_PRESSED 18639
#define IDP_CLOSE_HOVER 18640
#define IDP_CLOSE_NORMAL 18641
#define IDP_GREEN_PRESSED 18642
#define IDP_GREEN_HOVER 18643
#define IDP_GREEN_NORMAL 18644
#define IDP_SHADOW 18645
#define IDP_BACK_DOWNLOAD 18646
#define IDP_BACK_DONE 18647
#define IDP_BACK_CHECKING 18648
#define IDP_BACK_NOTES 18649

// PNG pictures of the resource library "QIRAResource_V9.dll": the title-bar close button.
#define IDP_TITLE_CLOSE_NORMAL 644
#define IDP_TITLE_CLOSE_PRESSED 648
#define IDP_TITLE_CLOSE_HOVER 650

// Bitmaps of the download and busy bars.
#define IDB_BAR_TRACK 18601
#define IDB_BAR_RIGHT 18604
#define IDB_BAR_LEFT 18654
#define IDB_BAR_FILL 18656

// The tray icon, also the program's icon.
#define IDI_UPDATE 18626

#endif  // UPD_UI_RESOURCE_IDS_H
