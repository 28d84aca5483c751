#pragma once
// The base of every form screen: the screen's buildTableContents assigns its sections of rows, and the
// controller answers its table's every question from them, keeps the row being edited in view above the
// keyboard, puts the background picture of the orientation behind the table and gives the bars the
// black style. Owned by whoever shows it; main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/forms/TableControllerProtocol.h"
#include "ui/forms/TableSection.h"

namespace folivan {

class TableController : public platform::ViewController,
                        public platform::TableViewDataSource,
                        public platform::TableViewDelegate,
                        public TableControllerProtocol {
public:
    using Sections = std::vector<std::shared_ptr<TableSection>>;

    TableController() = default;
    ~TableController() override;

    // The screen's content; the controller's own builds nothing.
    virtual void buildTableContents() {}
    // Numbers every section and row from the current sections and gives them the table and this screen.
    void setPaths();
    void updateBackground();
    // Fits the table above a phone's keyboard (or to the whole view without one), animated.
    void updateLayout();

    void keyboardWillShow(const platform::Notification& notification);
    void keyboardDidShow(const platform::Notification&) {}
    void keyboardWillHide(const platform::Notification& notification);
    void keyboardDidHide(const platform::Notification&) {}

    const Sections& tableSections() const { return m_tableSections; }
    void setTableSections(Sections sections) { m_tableSections = std::move(sections); }
    bool noBackgroundImage() const { return m_noBackgroundImage; }
    void setNoBackgroundImage(bool none) { m_noBackgroundImage = none; }
    double keyboardHeight() const { return m_keyboardHeight; }
    double bottomBarHeight() const { return m_bottomBarHeight; }

    // What the rows use of the screen.
    std::shared_ptr<platform::TableView> table() const override { return m_table; }
    void setTable(std::shared_ptr<platform::TableView> table) override { m_table = std::move(table); }
    std::shared_ptr<platform::View> view() override { return ViewController::view(); }
    std::shared_ptr<platform::NavigationController> navigationController() const override {
        return ViewController::navigationController();
    }
    std::optional<platform::IndexPath> rowWithFocus() const override { return m_rowWithFocus; }
    bool answersSetRowWithFocus() const override { return true; }
    void setRowWithFocus(std::optional<platform::IndexPath> path) override { m_rowWithFocus = path; }

    // The screen's layout: a view holding a grouped table that fills it, with this controller as its data
    // source and delegate. Screens with a layout of their own override it.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    int numberOfSections(platform::TableView&) override { return static_cast<int>(m_tableSections.size()); }
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    std::optional<std::string> titleForHeader(platform::TableView&, int) override { return std::nullopt; }
    std::optional<std::string> titleForFooter(platform::TableView& table, int section) override;
    double heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
    double heightForHeader(platform::TableView& table, int section) override;
    double heightForFooter(platform::TableView& table, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView& table, int section) override;
    std::shared_ptr<platform::View> viewForFooter(platform::TableView& table, int section) override;
    std::optional<platform::IndexPath> willSelectRow(platform::TableView& table,
                                                     const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

protected:
    // Gives a table made by a screen's own layout this controller as data source and delegate.
    void connectTable(platform::TableView& table);

private:
    std::shared_ptr<TableSection> section(int index) const;
    std::shared_ptr<TableRow> row(const platform::IndexPath& path) const;

    std::optional<platform::IndexPath> m_rowWithFocus;
    Sections m_tableSections;
    double m_keyboardHeight{ 0 };
    // No form sits in a tab bar controller, so nothing is ever kept clear at the bottom.
    double m_bottomBarHeight{ 0 };
    bool m_noBackgroundImage{ false };
    std::shared_ptr<platform::TableView> m_table;
};

}  // namespace folivan
