#pragma once

#include <ILinksManager.h>

#include <QHash>

// The sample host's link table; id 73 is the guide for updating the graphics driver.
class SampleLinks : public Zephra::App::ILinksManager
{
public:
    SampleLinks()
    {
        m_links.insert(Zephra::App::DriverUpdateGuideLinkId,
                       QStringLiteral("https://support.zephra.example/kb/update-graphics-driver"));
    }

    bool hasLink(int linkId) const override { return m_links.contains(linkId); }
    QString getLink(int linkId) const override { return m_links.value(linkId); }

private:
    QHash<int, QString> m_links;
};
