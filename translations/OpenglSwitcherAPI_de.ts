<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Keine Internetverbindung gefunden. Um diesen Fehler zu beheben, wird eine aktive Internetverbindung benötigt. Bitte überprüfen Sie die Einstellungen Ihres Netzwerkadapters.</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Wechsel der OpenGL-Implementierung</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>Inkompatible OpenGL-Version</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>Klicken Sie auf den Link unten, um den neuesten Treiber herunterzuladen und zu installieren.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>Treiber herunterladen</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>Software-OpenGL verwenden</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>Bitte wenden Sie sich an &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt;, um dieses Problem zu lösen.</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>Aktualisieren Sie Ihren Grafikkartentreiber, um die Leistung zu verbessern</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>Klicken Sie auf den Link unten, um Ihren Grafikkartentreiber zu aktualisieren. Deaktivieren Sie nach der Installation des Treibers die Option „Software-OpenGL-Implementierung verwenden“ in den Einstellungen.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>Lumetra kann nicht gestartet werden, weil Ihr System die erforderliche OpenGL-Version nicht unterstützt</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>Das Programm muss die Software-OpenGL-Implementierung herunterladen, um auf Ihrem Computer zu laufen.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>Lumetra kann nicht gestartet werden, weil Ihr OpenGL-Renderer beschädigt ist</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>Das Programm muss die Software-OpenGL-Implementierung herunterladen, um auf Ihrem Computer zu laufen.</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>Software-OpenGL-Implementierung herunterladen, um die Stabilität zu verbessern?</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>Ihr Grafikkartentreiber kann Probleme beim Start des Programms verursachen.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>Lumetra kann wegen eines unbekannten OpenGL-Fehlers nicht gestartet werden</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>Veraltete oder inkompatible OpenGL-Version erkannt.</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>Die Anwendung funktioniert möglicherweise nicht richtig.</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>Versuchen Sie es mit der Software-OpenGL-Implementierung.</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>Ein unbekannter OpenGL-Fehler wurde erkannt.</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Wechsel der OpenGL-Implementierung</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;Um die OpenGL-Implementierung zu wechseln, muss die Anwendung neu gestartet werden&lt;/b&gt;&lt;br&gt;Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Keine Internetverbindung gefunden. Um diesen Fehler zu beheben, wird eine aktive Internetverbindung benötigt. Bitte überprüfen Sie die Einstellungen Ihres Netzwerkadapters.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>Treiber herunterladen</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>Erforderliche Module werden heruntergeladen. %1 % abgeschlossen. Bitte warten.</translation>
    </message>
</context>
</TS>
