<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Nessuna connessione a Internet trovata. Per correggere questo errore è necessaria una connessione a Internet attiva. Controlla le impostazioni della scheda di rete.</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Cambio dell’implementazione OpenGL</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>Versione di OpenGL non compatibile</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>Fai clic sul link qui sotto per scaricare e installare il driver più recente.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>Scarica il driver</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>Usa OpenGL software</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>Contatta &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; per risolvere il problema.</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>Aggiorna il driver della scheda grafica per migliorare le prestazioni</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>Fai clic sul link qui sotto per aggiornare il driver della scheda grafica. Dopo aver installato il driver, disattiva l’opzione «Usa l’implementazione software di OpenGL» nelle Preferenze.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>Lumetra non può avviarsi perché il sistema non supporta la versione di OpenGL necessaria</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>Il programma deve scaricare l’implementazione software di OpenGL per funzionare sul tuo computer.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>Lumetra non può avviarsi perché il renderer OpenGL è danneggiato</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>Il programma deve scaricare l’implementazione software di OpenGL per funzionare sul tuo computer.</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>Scaricare l’implementazione software di OpenGL per migliorare la stabilità?</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>Il driver della scheda grafica può causare problemi all’avvio del programma.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>Lumetra non può avviarsi a causa di un errore OpenGL sconosciuto</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>Rilevata una versione di OpenGL obsoleta o non compatibile.</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>L’applicazione potrebbe non funzionare correttamente.</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>Prova a usare l’implementazione software di OpenGL.</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>È stato rilevato un errore OpenGL sconosciuto.</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Cambio dell’implementazione OpenGL</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;Per cambiare l’implementazione OpenGL è necessario riavviare l’applicazione&lt;/b&gt;&lt;br&gt;Vuoi continuare?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Nessuna connessione a Internet trovata. Per correggere questo errore è necessaria una connessione a Internet attiva. Controlla le impostazioni della scheda di rete.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>Scarica il driver</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>Download dei moduli necessari. Completato al %1 %. Attendere.</translation>
    </message>
</context>
</TS>
