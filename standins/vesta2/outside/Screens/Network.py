"""Stand-ins of the network screens."""
from Screens.Recorded import screen

NetworkAdapterSelection = screen('NetworkAdapterSelection', 'Network adapters.')
NetworkWizard = screen('NetworkWizard', 'Network wizard.')
NetworkMountsMenu = screen('NetworkMountsMenu', 'Network mounts.')
