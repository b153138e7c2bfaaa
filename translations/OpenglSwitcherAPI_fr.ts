<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Aucune connexion Internet détectée. Une connexion Internet active est nécessaire pour corriger cette erreur. Veuillez vérifier les paramètres de votre carte réseau.</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Changement d’implémentation OpenGL</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>Version d’OpenGL incompatible</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>Cliquez sur le lien ci-dessous pour télécharger et installer le dernier pilote.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>Télécharger le pilote</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>Utiliser OpenGL logiciel</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>Veuillez contacter &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; pour résoudre ce problème.</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>Mettez à jour le pilote de votre carte graphique pour améliorer les performances</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>Cliquez sur le lien ci-dessous pour mettre à jour le pilote de votre carte graphique. Après l’installation du pilote, désactivez l’option « Utiliser l’implémentation logicielle d’OpenGL » dans les Préférences.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>Lumetra ne peut pas démarrer, car votre système ne prend pas en charge la version d’OpenGL nécessaire</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>Le programme doit télécharger l’implémentation logicielle d’OpenGL pour fonctionner sur votre ordinateur.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>Lumetra ne peut pas démarrer, car votre moteur de rendu OpenGL est endommagé</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>Le programme doit télécharger l’implémentation logicielle d’OpenGL pour fonctionner sur votre ordinateur.</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>Télécharger l’implémentation logicielle d’OpenGL pour améliorer la stabilité ?</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>Le pilote de votre carte graphique peut causer des problèmes au lancement du programme.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>Lumetra ne peut pas démarrer à cause d’une erreur OpenGL inconnue</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>Version d’OpenGL obsolète ou incompatible détectée.</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>L’application risque de ne pas fonctionner correctement.</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>Essayez d’utiliser l’implémentation logicielle d’OpenGL.</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>Une erreur OpenGL inconnue a été détectée.</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Changement d’implémentation OpenGL</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;Pour changer d’implémentation OpenGL, l’application doit redémarrer&lt;/b&gt;&lt;br&gt;Voulez-vous continuer ?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Aucune connexion Internet détectée. Une connexion Internet active est nécessaire pour corriger cette erreur. Veuillez vérifier les paramètres de votre carte réseau.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>Télécharger le pilote</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>Téléchargement des modules nécessaires. %1 % terminé. Veuillez patienter.</translation>
    </message>
</context>
</TS>
