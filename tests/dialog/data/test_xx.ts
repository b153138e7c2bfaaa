<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>XX: Inkompatible OpenGL-Version</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>XX: Klicken Sie auf den Link unten.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>XX: Treiber (Dialog)</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>XX: Software-OpenGL verwenden</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>XX: Grafiktreiber aktualisieren</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>XX: Treiber aktualisieren, dann Option abschalten</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>XX: kleines o</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>XX: grosses O</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>XX: Version nicht unterstuetzt</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>XX: Unbekannter OpenGL-Fehler.</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>XX: &lt;a style=&quot;%2&quot; href=&quot;%1&quot;&gt;%3&lt;/a&gt; hilft weiter.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>XX: Treiber herunterladen</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>XX: %1 % geladen.</translation>
    </message>
</context>
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>XX: Keine Internetverbindung (Start).</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>XX: OpenGL-Wechsel (Start)</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>XX: OpenGL-Wechsel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>XX: Abbrechen</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>XX: &lt;b&gt;Neustart noetig&lt;/b&gt;&lt;br&gt;Weiter?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>XX: Keine Internetverbindung.</translation>
    </message>
</context>
</TS>
